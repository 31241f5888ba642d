"""The colour part of the thumbnail benchmark: photos turned from sRGB into
Adobe RGB and into a wide-gamut profile (ROMM RGB), both Ghostscript's
(Debian's libgs10-common), tagged with it, then thumbnailed by `tolvan
thumb` and vipsthumbnail. Each thumbnail is scored against the area average
of the sRGB original: its saturation (mean HSV saturation) as a share of
the original's, and PSNR (dB), the colours as a colour-managed viewer shows
them: an embedded profile applied (vipsthumbnail keeps the photo's), an
untagged file taken as sRGB (tolvan writes sRGB, untagged).

    thumb_colours.py TOLVAN PHOTOS WORK SIZE COUNT OUT.md
Appends its table to OUT.md.
"""
import glob
import io
import math
import os
import statistics
import subprocess
import sys

from PIL import Image, ImageChops, ImageCms, ImageStat

# The thumbnailers: tolvan's default and finest ways, and vipsthumbnail.
WAYS = {"tolvan": [], "tolvan --finest": ["--finest"], "vips": None}
PROFILES = (("a98", "Adobe RGB (Ghostscript's a98.icc)"), ("rommrgb", "ROMM RGB, wide gamut (rommrgb.icc)"))


def psnr(a, b):
    rms = ImageStat.Stat(ImageChops.difference(a, b)).rms
    mse = sum(r * r for r in rms) / len(rms)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def as_viewed(image, srgb):
    """The picture's colours as a colour-managed viewer shows them: its
    embedded profile applied (vips keeps the photo's), else taken as sRGB."""
    rgb = image.convert("RGB")
    icc = image.info.get("icc_profile")
    if not icc:
        return rgb
    profile = ImageCms.ImageCmsProfile(io.BytesIO(icc))
    return ImageCms.profileToProfile(rgb, profile, srgb, renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)


def saturation(image):
    return ImageStat.Stat(image.convert("HSV")).mean[1]


def main():
    tolvan, photos, work, size, count, out = sys.argv[1:7]
    work = os.path.abspath(work)  # vipsthumbnail takes a relative -o from the input's folder
    size, count = int(size), int(count)
    folders = glob.glob("/usr/share/ghostscript/*/iccprofiles/")
    if not folders:
        sys.exit("thumb_colours: Ghostscript's profiles not found (libgs10-common)")
    srgb = ImageCms.createProfile("sRGB")
    names = []
    for line in sorted(open(os.path.join(photos, "photos.txt"))):
        with Image.open(os.path.join(photos, line.split()[0])) as image:
            if len(names) < count and saturation(image.convert("RGB")) > 10:  # a grey photo has no saturation to keep
                names.append(line.split()[0])
    rows = []
    for tag, shown in PROFILES:
        profile = ImageCms.getOpenProfile(folders[0] + tag + ".icc")
        turn = ImageCms.buildTransform(srgb, profile, "RGB", "RGB", renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
        tagged = os.path.join(work, "tagged-" + tag)
        os.makedirs(tagged, exist_ok=True)
        files = []
        for name in names:
            with Image.open(os.path.join(photos, name)) as image:
                turned = ImageCms.applyTransform(image.convert("RGB"), turn)
            path = os.path.join(tagged, name)
            turned.save(path, quality=95, icc_profile=profile.tobytes())
            files.append(path)
        made = {key: os.path.join(work, "colour-%s-%s" % (key.replace(" ", ""), tag)) for key in WAYS}
        for key, options in WAYS.items():
            if key.startswith("tolvan"):
                subprocess.run([tolvan, "-q", "thumb"] + options + ["--format", "bmp", "-s", str(size), "-o", made[key]]
                               + files, check=True)
        os.makedirs(made["vips"], exist_ok=True)
        subprocess.run(["vipsthumbnail", "-s", str(size), "-o", made["vips"] + "/%s.png"] + files, check=True,
                       stderr=subprocess.DEVNULL)
        untouched = os.path.join(work, "colour-untouched-" + tag)
        scores = {key: ([], []) for key in list(WAYS) + ["as stored"]}
        for name in names:
            stem = os.path.splitext(name)[0]
            made_here = {}
            for key in WAYS:
                with Image.open(os.path.join(made[key], stem + (".png" if key == "vips" else ".bmp"))) as image:
                    made_here[key] = as_viewed(image, srgb)
            ours = made_here["tolvan"]
            with Image.open(os.path.join(photos, name)) as image:
                reference = image.convert("RGB").resize(ours.size, Image.Resampling.BOX)
            with Image.open(os.path.join(tagged, name)) as image:
                stored = image.convert("RGB").resize(ours.size, Image.Resampling.BOX)
            made_here["as stored"] = stored
            for key, picture in made_here.items():
                picture = picture if picture.size == ours.size else picture.resize(ours.size)
                scores[key][0].append(saturation(picture) / saturation(reference))
                scores[key][1].append(psnr(picture, reference))
        for key, (shares, decibels) in scores.items():
            rows.append("| %s | %s | %.3f | %.3f | %.2f |" % (shown, key, statistics.mean(shares), min(shares),
                                                               statistics.mean(decibels)))
    with open(out, "a") as doc:
        doc.write("\n## Colours\n\nOn the Debian photos: %d of the photos turned from sRGB into each profile and tagged with it (quality 95), "
                  "%dx%d thumbnails (tolvan as BMP, vips as PNG, so no JPEG step), scored against the area "
                  "average of the sRGB original, each as a colour-managed viewer shows it (vips keeps the photo's profile "
                  "in its output; tolvan writes sRGB, untagged). \"as stored\" is the tagged file's numbers shown as sRGB, what a "
                  "thumbnailer that ignores the profile gives.\n\n" % (len(names), size, size))
        doc.write("| profile | thumbnails | saturation / original's (mean) | lowest | PSNR dB (mean) |\n")
        doc.write("|---|---|---|---|---|\n")
        doc.write("\n".join(rows) + "\n")


main()
