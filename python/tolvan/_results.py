"""The result codes and what each means for the call that returned it.

The names are include/tolvan.h's; the texts are the host kit's
(tolvan_load_result_text and tolvan_save_result_text), so a Python user
reads what a C host's user reads. The tests hold both to the C sources.
"""

OK = 0
LOAD_CANNOT_OPEN = 5       # JpegLoad: no file name, or the open failed
LOAD_LIBRARY_FAILED = 69   # JpegLoad: the library failed reading or decoding
SAVE_LIBRARY_FAILED = 5    # JpegSave: the library failed encoding or writing
SAVE_CANNOT_CREATE = 6     # JpegSave: no file name, or the create failed
SAVE_REJECTED = 69         # JpegSave: the picture broke an acceptance rule
BAD_SIGNATURE = 68         # both: wrong argument count or tag
NO_MEMORY = 80             # both: memory ran out
NAME_TOO_LONG = 254        # the kit's own: the name passes 259 bytes; no call was made
KIT_NO_MEMORY = 248        # the kit's own: memory for its work (a thumbnail's) ran out
PROTECTED_LINK = 252       # the kit's own: a planted link its save and replace refuses; nothing was written

# The module keeps only this many bytes of a file name.
NAME_MAX = 259

_COMMON = {
    OK: "success",
    BAD_SIGNATURE: "the module refused the call's argument count or tags (a host built for another interface?)",
    NO_MEMORY: "the module ran out of memory",
    NAME_TOO_LONG: "the file name passes 259 bytes; the module keeps only the first 259, which would name "
                   "another file, so the call was not made",
    255: "no module is loaded, so the call was not made",
    KIT_NO_MEMORY: "memory for the host kit's own work ran out",
    247: "the host kit's private temporary file could not be made, written or read",
    253: "the picture was saved to a new file, but it could not be put in the named file's place, which "
         "is as it was",
    PROTECTED_LINK: "the name is a symbolic link in a sticky folder everyone may write, owned by another user; "
                    "the host kit does not follow it, so nothing was written",
    251: "the picture was saved to a private file, but copying it over the named file failed part way, "
         "so that file holds part of the new one",
}

_LOAD = {
    LOAD_CANNOT_OPEN: "no file name, or the input file cannot be opened",
    LOAD_LIBRARY_FAILED: "the JPEG library failed while reading or decoding the file",
    6: "a code JpegLoad does not return",
}

_SAVE = {
    SAVE_LIBRARY_FAILED: "the JPEG library failed while encoding or writing (the file is left as written so far)",
    SAVE_CANNOT_CREATE: "no file name, or the output file cannot be created",
    SAVE_REJECTED: "the picture was rejected: it must be an uncompressed bottom-up BMP, 8-bit with a "
                   "256-entry palette or 24-bit, whose sizes agree with each other and with its length",
}

_UNDEFINED = "a code the module does not define"


def load_result_text(code):
    """What code means as JpegLoad's result."""
    return _COMMON.get(code) or _LOAD.get(code, _UNDEFINED)


def save_result_text(code):
    """What code means as JpegSave's result."""
    return _COMMON.get(code) or _SAVE.get(code, _UNDEFINED)
