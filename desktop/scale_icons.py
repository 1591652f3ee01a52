#!/usr/bin/env python3
"""Scales one square image to the icon theme's sizes: ROOT/NxN/apps/NAME.png for each N."""
import pathlib
import sys

from PIL import Image


def main(source, root, name, *sizes):
    image = Image.open(source).convert("RGBA")
    for size in map(int, sizes):
        # Scaling up would only blur the icon: the source must be at least the largest size.
        if size > min(image.size):
            sys.exit(f"{source} is {image.size[0]}x{image.size[1]}, smaller than {size}x{size}")
        folder = pathlib.Path(root) / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        image.resize((size, size), Image.Resampling.LANCZOS).save(folder / f"{name}.png")


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: scale_icons.py SOURCE ROOT NAME SIZE...")
    main(*sys.argv[1:])
