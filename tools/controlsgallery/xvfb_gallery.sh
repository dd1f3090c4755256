#!/bin/sh
# Runs the controls gallery on the GTK backend under a virtual X server of
# its own (tools/own_xvfb.sh); it leaves a screenshot of each page in the
# given folder. Ends with 77, the test's "skipped", when Xvfb is not
# installed.
#
#   xvfb_gallery.sh <controlsgallery> <folder>
set -eu
gallery=$1
folder=$2
mkdir -p "$folder"
rm -f "$folder"/controlsgallery-xvfb-*.png
exec sh "$(dirname "$0")/../own_xvfb.sh" "$gallery" "$folder"
