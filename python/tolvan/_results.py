"""The result codes by name, and what each means for the call that
returned it: the names are include/tolvan.h's and include/tolvan_host.h's,
the texts the kit's own (tolvan_load_result_text, tolvan_save_result_text),
so a Python user reads what a C host's user reads."""

from ._kit import kit

OK = 0
LOAD_CANNOT_OPEN = 5       # JpegLoad: no file name, or the open failed
LOAD_LIBRARY_FAILED = 69   # JpegLoad: the library failed reading or decoding
SAVE_LIBRARY_FAILED = 5    # JpegSave: the library failed encoding or writing
SAVE_CANNOT_CREATE = 6     # JpegSave: no file name, or the create failed
SAVE_REJECTED = 69         # JpegSave: the picture broke an acceptance rule
BAD_SIGNATURE = 68         # both: wrong argument count or tag
NO_MEMORY = 80             # both: memory ran out
# The kit's own codes, never returned by the module.
NAME_TOO_LONG = 254        # the name passes 259 bytes; no call was made
NO_MODULE = 255            # no module is loaded; no call was made
NOT_REPLACED = 253         # saved to a new file that could not be put in the named one's place
PROTECTED_LINK = 252       # the name is another user's planted link, refused; nothing was written
COPY_FAILED = 251          # copying the new file over the named one in place failed part way
KIT_NO_MEMORY = 248        # memory for the kit's own work (a thumbnail's) ran out
NO_TEMPORARY = 247         # the kit's private temporary file could not be made, written or read

# The module keeps only this many bytes of a file name.
NAME_MAX = 259


def load_result_text(code: int) -> str:
    """What code means as JpegLoad's result (the kit's codes included)."""
    _check_code(code)
    return kit.tolvan_load_result_text(code).decode()


def save_result_text(code: int) -> str:
    """What code means as JpegSave's result (the kit's codes included)."""
    _check_code(code)
    return kit.tolvan_save_result_text(code).decode()


def _check_code(code: int) -> None:
    if isinstance(code, bool) or not isinstance(code, int) or not 0 <= code <= 255:
        raise ValueError("a result code is a whole number from 0 to 255, not %r" % (code,))
