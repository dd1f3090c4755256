#!/bin/sh
# Runs the controls gallery on the GTK backend under a virtual X server
# (xvfb-run); it leaves a screenshot of each page in the given folder. Ends
# with 77, the test's "skipped", when xvfb-run is not installed.
#
#   xvfb_gallery.sh <controlsgallery> <folder>
set -eu
gallery=$1
folder=$2
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
mkdir -p "$folder"
rm -f "$folder"/controlsgallery-xvfb-*.png
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$gallery" "$folder"
