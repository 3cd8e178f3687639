"""python -m zarn chart FILE ...: draws a price column with its average
velocity and acceleration."""

import argparse
import sys
from pathlib import Path

from . import __version__


def _parser():
    parser = argparse.ArgumentParser(
        prog="python -m zarn",
        description="Average velocity and average acceleration of price series. "
                    "The chart command draws a CSV column of prices with both indicators "
                    "in three aligned panels and writes a PNG, SVG or PDF image.",
        epilog="example: python -m zarn chart ../shared/data/sp500-2000.csv --column close "
               "--length 14 --smooth 3 -o chart.png; see python -m zarn chart --help")
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    chart = commands.add_parser(
        "chart", help="draw a price column, its velocity and its acceleration to an image",
        description="Reads a CSV file with a header row and draws three aligned panels: "
                    "the column's prices, their average velocity and their average "
                    "acceleration. Bars without a value are left blank, and so is the "
                    "velocity's unscaled seed at bar LENGTH. Empty cells and NaN are gaps: "
                    "the indicators are computed over the bars with a price.",
        epilog="example: python -m zarn chart ../shared/data/sp500-2000.csv "
               "--column close --length 14 --smooth 3 -o chart.png")
    chart.add_argument("file", metavar="FILE", help="CSV file with a header row")
    chart.add_argument("--column",
                       help="column of prices, by name (any case when no exact match); "
                            "default: close in any case, else adj close, else the only "
                            "numeric column")
    chart.add_argument("--date-column",
                       help="column of dates for the x axis; an error when missing (default: "
                            "a column named date in any case, else bar numbers)")
    chart.add_argument("--length", type=int, default=14,
                       help="look-back length, a whole number in 1 ... 2**30 - 1 (default: 14)")
    chart.add_argument("--smooth", type=int, default=3,
                       help="length of the exponential smoothing, a whole number in "
                            "1 ... 2**31 - 1; 1 = none (default: 3)")
    chart.add_argument("-o", "--output", required=True, metavar="IMAGE",
                       help="image to write; its extension (.png, .svg, .pdf) is the format")
    chart.add_argument("--title", help="title above the price panel")
    return parser


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    try:
        from . import _chart

        _chart.image_format(args.output)
        prices = _chart.read_series(args.file, args.column, args.date_column)
        title = args.title or (f"{Path(args.file).name}, {prices.name}: average velocity and "
                               f"acceleration, length {args.length}, smooth {args.smooth}")
        _chart.draw(prices, args.length, args.smooth, args.output, title)
    except (OSError, ValueError, TypeError) as error:
        parser.exit(1, f"python -m zarn chart: {error}\n")
    except ModuleNotFoundError as error:
        parser.exit(1, f"python -m zarn chart: {error} (the chart needs pandas and matplotlib)\n")
    print(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
