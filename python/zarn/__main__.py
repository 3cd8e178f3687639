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
        description="Reads a price file (CSV, by the rules of the zarn tool: delimiter, header, "
                    "decimal comma, dates, gaps, rows put in time order) and draws three "
                    "aligned panels: "
                    "the column's prices, their average velocity and their average "
                    "acceleration. Bars without a value are left blank, and so is the "
                    "velocity's unscaled seed at bar LENGTH. Empty cells and NaN are gaps: "
                    "the indicators are computed over the bars with a price.",
        epilog="example: python -m zarn chart ../shared/data/sp500-2000.csv "
               "--column close --length 14 --smooth 3 -o chart.png")
    chart.add_argument("file", metavar="FILE", help="price file (CSV, semicolon, tab or | separated)")
    chart.add_argument("--column", metavar="NAME|INDEX",
                       help="column of prices, by name (any case when no exact match) or 1-based "
                            "index; default: close, else adj close, else the only numeric column")
    chart.add_argument("--date", "--date-column", dest="date", metavar="NAME|INDEX|none",
                       help="column of dates for the x axis, or none for bar numbers (default: "
                            "a column named date, time, ... or holding dates, else bar numbers)")
    header = chart.add_mutually_exclusive_group()
    header.add_argument("--header", dest="header", action="store_true", default=None,
                        help="the first line is a header")
    header.add_argument("--no-header", dest="header", action="store_false",
                        help="the first line is data (default: decided from the file)")
    chart.add_argument("--delimiter", metavar="CHAR|tab",
                       help="field delimiter (default: the most frequent of , ; tab | in the "
                            "first line)")
    mark = chart.add_mutually_exclusive_group()
    mark.add_argument("--decimal-comma", dest="decimal", action="store_const", const=",",
                      help="prices have a decimal comma (default: decided from the first price "
                           "that reads one way only)")
    mark.add_argument("--decimal-point", dest="decimal", action="store_const", const=".",
                      help="prices have a decimal point, commas between thousands")
    chart.add_argument("--day-first", action="store_true",
                       help="slash and dash dates are day first (DD/MM/YYYY)")
    chart.add_argument("--date-format", metavar="FORMAT",
                       help="the dates' form in strftime codes, such as '%%d/%%m/%%Y %%H:%%M'")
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
        from . import _chart, _prices

        image = _chart.image_format(args.output)
        bars = _prices.read(args.file, column=args.column, date=args.date, header=args.header,
                            delimiter=args.delimiter, decimal=args.decimal,
                            day_first=args.day_first, date_format=args.date_format,
                            spelling="tool")
        for warning in bars.warnings:
            print(f"python -m zarn chart: warning: {warning}", file=sys.stderr)
        for note in bars.notes:
            print(f"python -m zarn chart: {note}", file=sys.stderr)
        if bars.order == "reversed":
            print(f"python -m zarn chart: {args.file}: the dates fall: the rows are taken in "
                  f"reverse, oldest first", file=sys.stderr)
        import pandas as pd

        index = pd.DatetimeIndex(bars.times, name=bars.date_name) if bars.times is not None \
            else pd.RangeIndex(bars.prices.size, name="bar")
        prices = pd.Series(bars.prices, index=index, name=bars.price_name)
        title = args.title or (f"{Path(args.file).name}, {prices.name}: average velocity and "
                               f"acceleration, length {args.length}, smooth {args.smooth}")
        figure = _chart.plot(prices, args.length, args.smooth, title=title)
        figure.savefig(args.output, format=image)
    except (OSError, ValueError, TypeError) as error:
        parser.exit(1, f"python -m zarn chart: {error}\n")
    except ModuleNotFoundError as error:
        parser.exit(1, f"python -m zarn chart: {error} (the chart needs pandas and matplotlib)\n")
    print(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
