// Host services for the benchmark: allocate and release are the plain
// heap, print collects the text so a run can show what went wrong.
#include "bench_host.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string messages;

void *TOLVAN_CALL host_allocate(uint32_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void TOLVAN_CALL host_release(void *block, uint32_t)
{
    std::free(block);
}

void TOLVAN_CALL host_print(const char *text)
{
    messages += text;
}

const HostServices host_services = {nullptr, nullptr, host_allocate, host_release, host_print};

} // namespace

std::string default_module_path()
{
    const char *chosen = std::getenv("TOLVAN_MODULE");
    return chosen != nullptr && *chosen != '\0' ? chosen : TOLVAN_MODULE_PATH;
}

bool load_bench_module(const std::string &path, BenchModule *module)
{
    module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    module->load = reinterpret_cast<JpegLoadFn>(dlsym(module->handle, "JpegLoad"));
    module->save = reinterpret_cast<JpegSaveFn>(dlsym(module->handle, "JpegSave"));
    if (module->load == nullptr || module->save == nullptr) {
        std::fprintf(stderr, "%s does not export JpegLoad and JpegSave\n", path.c_str());
        return false;
    }
    return true;
}

uint8_t bench_load(const BenchModule &module, const std::string &name, HostVar *picture,
                   uint32_t max_width, uint32_t max_height)
{
    HostVar name_var{const_cast<char *>(name.data()), static_cast<uint32_t>(name.size())};
    return module.load(4, &host_services, ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(&name_var), ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(picture), ARG_TAG_UINT_REF,
                       reinterpret_cast<TolvanValue>(&max_width), ARG_TAG_UINT_REF,
                       reinterpret_cast<TolvanValue>(&max_height));
}

uint8_t bench_save(const BenchModule &module, const std::string &name, const HostVar *picture)
{
    HostVar name_var{const_cast<char *>(name.data()), static_cast<uint32_t>(name.size())};
    return module.save(2, &host_services, ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(&name_var), ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(picture));
}

void release_picture(HostVar *picture)
{
    if (picture->data != nullptr) {
        host_release(picture->data, picture->length);
    }
    picture->data = nullptr;
    picture->length = 0;
}

std::string take_module_messages()
{
    std::string taken;
    taken.swap(messages);
    return taken;
}
