#!/usr/bin/env bash
# The README's screenshots are of the current scenes and pictures: the content hashes recorded when they
# were made (docs/screenshots/sources.sha256, by ./kx demo --update-docs) still match what they show.
# Usage: readme_screenshots.sh <source folder> <build folder>
set -euo pipefail
cd "$1"
recorded=$(cut -d' ' -f3- docs/screenshots/sources.sha256)
[[ "$recorded" == "$(cat docs/screenshots/sources.txt)" ]] ||
    { echo "readme-screenshots: sources.sha256 does not cover docs/screenshots/sources.txt; run ./kx demo --update-docs"; exit 1; }
if ! changed=$(sha256sum --quiet -c docs/screenshots/sources.sha256 2>&1); then
    echo "$changed"
    echo "readme-screenshots: the README's screenshots are older than what they show; run ./kx demo --update-docs"
    exit 1
fi
for image in 1-logo 2-download 3-game-entry; do
    grep -q "docs/screenshots/$image.png" README.md || { echo "readme-screenshots: README.md does not show $image.png"; exit 1; }
done
echo "readme-screenshots: $(wc -l <docs/screenshots/sources.txt) sources unchanged since the screenshots were made"
