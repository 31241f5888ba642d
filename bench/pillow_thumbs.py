"""Pillow's thumbnails of JPEG files, as a Pillow user makes them: open,
thumbnail() (which asks the decoder for a reduced size first), turn upright
by the EXIF orientation, save with Pillow's defaults (JPEG quality 75), in
JOBS processes at once (a pool, as a Pillow user spreads the work).

    pillow_thumbs.py WIDTH HEIGHT OUT_FOLDER jpg|png JOBS FILE...
"""
import multiprocessing
import os
import sys

from PIL import Image

# The EXIF orientations as Pillow's own transposes (ImageOps.exif_transpose).
TURNS = {2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
         4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE,
         6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
         8: Image.Transpose.ROTATE_90}


def thumbnail(job):
    path, width, height, out, extension = job
    with Image.open(path) as image:
        orientation = image.getexif().get(0x0112, 1)
        box = (height, width) if orientation in (5, 6, 7, 8) else (width, height)
        image.thumbnail(box)
        if orientation in TURNS:
            image = image.transpose(TURNS[orientation])
        name = os.path.splitext(os.path.basename(path))[0]
        image.save(os.path.join(out, name + "." + extension))


def main():
    width, height, out, extension, jobs = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
    work = [(path, width, height, out, extension) for path in sys.argv[6:]]
    if jobs == 1:
        for job in work:
            thumbnail(job)
    else:
        with multiprocessing.Pool(jobs) as pool:
            pool.map(thumbnail, work, chunksize=1)


if __name__ == "__main__":
    main()
