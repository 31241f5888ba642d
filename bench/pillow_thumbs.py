"""Pillow's thumbnails of JPEG files, as a Pillow user makes them: open,
thumbnail() (which asks the decoder for a reduced size first), turn upright
by the EXIF orientation, save as JPEG with Pillow's defaults.

    pillow_thumbs.py WIDTH HEIGHT OUT_FOLDER FILE...
"""
import os
import sys

from PIL import Image

# The EXIF orientations as Pillow's own transposes (ImageOps.exif_transpose).
TURNS = {2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
         4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE,
         6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
         8: Image.Transpose.ROTATE_90}


def main():
    width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    for path in sys.argv[4:]:
        with Image.open(path) as image:
            orientation = image.getexif().get(0x0112, 1)
            box = (height, width) if orientation in (5, 6, 7, 8) else (width, height)
            image.thumbnail(box)
            if orientation in TURNS:
                image = image.transpose(TURNS[orientation])
            name = os.path.splitext(os.path.basename(path))[0]
            image.save(os.path.join(out, name + ".jpg"))


main()
