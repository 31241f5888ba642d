/* A module the platform loader opens that is not TOLVAN: it exports one
 * function, and neither JpegLoad nor JpegSave. */
#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
int not_tolvan(void);

int not_tolvan(void)
{
    return 1;
}
