#!/usr/bin/env python3
"""Draws the default device pictures: one SVG per market segment (a white outline of the kind of
device on the segment's colour), and the PNG the program reads, 256 pixels square so that it
stays sharp on a screen of scale 2 at up to 128 points (the pages show it at 44 to 96).

Run it after changing a drawing; it writes DefaultGraphics_<name>.svg and .png beside itself.
Needs rsvg-convert (Debian package librsvg2-bin) only here: the build copies the PNGs.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 256

# The drawings, in a 128 x 128 box; {c} is the tile's colour (for the holes in a white shape).
SHAPES = {
    "watch": """
  <rect x="50" y="16" width="28" height="96" rx="9" fill="#fff"/>
  <circle cx="64" cy="64" r="27" fill="#fff"/>
  <circle cx="64" cy="64" r="20" fill="{c}"/>
  <path d="M64 64 V50 M64 64 L74 70" stroke="#fff" stroke-width="5" stroke-linecap="round" fill="none"/>""",
    "navigator": """
  <rect x="18" y="30" width="92" height="60" rx="8" fill="#fff"/>
  <rect x="25" y="37" width="78" height="46" rx="3" fill="{c}"/>
  <path d="M36 74 L56 56 L70 64 L92 46" stroke="#fff" stroke-width="5" stroke-linecap="round"
        stroke-linejoin="round" fill="none"/>
  <rect x="58" y="90" width="12" height="10" fill="#fff"/>
  <rect x="42" y="99" width="44" height="7" rx="3.5" fill="#fff"/>""",
    "handheld": """
  <rect x="48" y="12" width="9" height="22" rx="4" fill="#fff"/>
  <rect x="38" y="28" width="52" height="88" rx="10" fill="#fff"/>
  <rect x="45" y="36" width="38" height="40" rx="3" fill="{c}"/>
  <path d="M49 70 L59 56 L65 63 L71 54 L79 70 Z" fill="#fff"/>
  <circle cx="55" cy="93" r="6" fill="{c}"/>
  <circle cx="73" cy="93" r="6" fill="{c}"/>""",
    "golf": """
  <path d="M56 100 V22" stroke="#fff" stroke-width="6" stroke-linecap="round"/>
  <path d="M58 22 L96 36 L58 50 Z" fill="#fff"/>
  <ellipse cx="64" cy="104" rx="40" ry="10" fill="#fff"/>
  <ellipse cx="56" cy="103" rx="8" ry="3" fill="{c}"/>""",
    "plane": """
  <path d="M64 14 C70 14 71 24 71 32 V52 L110 74 V84 L71 72 V94 L84 104 V112 L64 106 L44 112 V104
           L57 94 V72 L18 84 V74 L57 52 V32 C57 24 58 14 64 14 Z" fill="#fff"/>""",
    "boat": """
  <path d="M64 20 V70" stroke="#fff" stroke-width="5" stroke-linecap="round"/>
  <path d="M68 22 L98 66 H68 Z" fill="#fff"/>
  <path d="M60 30 L36 66 H60 Z" fill="#fff"/>
  <path d="M18 76 H110 L94 100 H34 Z" fill="#fff"/>
  <path d="M16 112 Q28 104 40 112 T64 112 T88 112 T112 112" stroke="#fff" stroke-width="5"
        stroke-linecap="round" fill="none"/>""",
    "band": """
  <rect x="36" y="16" width="56" height="96" rx="28" stroke="#fff" stroke-width="10" fill="none"/>
  <rect x="44" y="40" width="40" height="48" rx="10" fill="#fff"/>
  <rect x="51" y="49" width="26" height="30" rx="4" fill="{c}"/>""",
    "collar": """
  <circle cx="64" cy="54" r="34" stroke="#fff" stroke-width="10" fill="none"/>
  <rect x="50" y="84" width="28" height="30" rx="6" fill="#fff"/>
  <path d="M64 84 V74" stroke="#fff" stroke-width="5"/>
  <circle cx="64" cy="99" r="6" fill="{c}"/>""",
    "device": """
  <rect x="34" y="18" width="60" height="92" rx="12" fill="#fff"/>
  <rect x="42" y="28" width="44" height="52" rx="4" fill="{c}"/>
  <circle cx="64" cy="95" r="7" fill="{c}"/>""",
    "unknown": """
  <rect x="34" y="18" width="60" height="92" rx="12" fill="#fff"/>
  <rect x="42" y="28" width="44" height="52" rx="4" fill="{c}"/>
  <path d="M56 45 C56 35 72 35 72 45 C72 53 64 53 64 62" stroke="#fff" stroke-width="5"
        stroke-linecap="round" fill="none"/>
  <circle cx="64" cy="71" r="3.5" fill="#fff"/>
  <circle cx="64" cy="95" r="7" fill="{c}"/>""",
}

# Each picture: its segment's colour and its drawing.
PICTURES = {
    "AOEMCTP": ("#485aa5", "navigator"),
    "AOEMRHB": ("#7a97a4", "navigator"),
    "Auto": ("#439c54", "navigator"),
    "Aviation": ("#5256ad", "plane"),
    "Carmax": ("#9bb55c", "navigator"),
    "Duzora": ("#50ab82", "device"),
    "Fitness": ("#6fae5c", "watch"),
    "Galdor": ("#7e6e70", "device"),
    "General": ("#46997b", "device"),
    "Golf": ("#74465d", "golf"),
    "Impact": ("#50ba8d", "device"),
    "Kenwood": ("#82b4bf", "navigator"),
    "Marine": ("#804d70", "boat"),
    "MirthelRV": ("#7fa69f", "navigator"),
    "OEM": ("#669e40", "navigator"),
    "Outdoor": ("#87b9a9", "handheld"),
    "SmartCollar": ("#5f6887", "collar"),
    "Smartband": ("#ac6f86", "band"),
    "Unknown": ("#844c5d", "unknown"),
    "Wellness": ("#59907e", "band"),
}


def svg(colour, shape):
    body = SHAPES[shape].replace("{c}", colour)
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 128 128">\n'
        f'  <rect x="2" y="2" width="124" height="124" rx="22" fill="{colour}"/>{body}\n</svg>\n'
    )


def main():
    for name, (colour, shape) in sorted(PICTURES.items()):
        base = os.path.join(HERE, f"DefaultGraphics_{name}")
        with open(base + ".svg", "w", encoding="utf-8") as out:
            out.write(svg(colour, shape))
        subprocess.run(
            ["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-o", base + ".png", base + ".svg"], check=True
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
