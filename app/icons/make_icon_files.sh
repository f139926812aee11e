#!/bin/sh
# Turns the XPM drawings into the Windows icon (for the program file) and the
# PNGs that the desktop entry names. Needs ImageMagick; run from this folder
# after draw_icon.py.
set -eu
# -colors 16 keeps the palette at 16 entries, so the .ico holds 4-bit images.
convert dizudedev_32.xpm -colors 16 -strip -define png:exclude-chunks=date,time dizudedev_32.png
convert dizudedev_16.xpm -colors 16 -strip -define png:exclude-chunks=date,time dizudedev_16.png
convert dizudedev_32.xpm dizudedev_16.xpm -colors 16 -compress none dizudedev.ico
