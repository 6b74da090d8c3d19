"""Straightens the staves of scanned and photographed pages of printed music.

read() a page from a file, straighten() it, write() the result::

    import stavefix
    page, dpi = stavefix.read("scan.png")
    straight, report = stavefix.straighten(page, dpi=dpi)
    stavefix.write("straight.png", straight, dpi=dpi)

The pixels are NumPy uint8 arrays: H x W grey (0 black), H x W x 3 RGB, and
for input also H x W x 2 grey and alpha or H x W x 4 RGBA (flattened onto
white paper, as the readers flatten a file's alpha). Pages are numbered from
0. Files that cannot be read or written raise OSError (FileNotFoundError,
PermissionError, ... by the cause); arguments of the wrong type raise
TypeError, and values out of their range ValueError. Nothing is printed: what
the stages say is in the report's "messages".
"""
from __future__ import annotations

import numbers
import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _stavefix

__all__ = ["read", "write", "page_count", "straighten", "Straightener", "__version__"]
__version__: str = _stavefix.__version__

#: A file name: str, bytes or any os.PathLike (pathlib.Path).
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
#: The report straighten() returns (see straighten).
Report = Dict[str, Any]


def _path(path: PathLike, what: str) -> str:
    """The file name as the library takes it (TypeError for anything else)."""
    try:
        return os.fsdecode(os.fspath(path))
    except TypeError:
        raise TypeError(f"{what}: the path must be a str, bytes or os.PathLike, "
                        f"not {type(path).__name__}") from None


def _whole(value: Any, what: str) -> int:
    """A whole number (int, NumPy integer), never a bool or a float."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} must be a whole number, not {type(value).__name__}")
    return int(value)


def _real(value: Any, what: str) -> float:
    """A real number (int, float, NumPy number), never a bool."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    return float(value)


def _flag(value: Any, what: str) -> bool:
    """True or False (a NumPy bool too)."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{what} must be True or False, not {type(value).__name__}")
    return bool(value)


def read(path: PathLike, page: int = 0, dpi: float = 0.0) -> Tuple[np.ndarray, float]:
    """Reads one page of a BMP, PNG, TIFF, JPEG or PDF file (told by its contents).

    Args:
        path: the file (str, bytes or os.PathLike).
        page: the page's number, from 0.
        dpi: the resolution a PDF page is rendered at: 0 for the resolution of
            the page's scanned image (else 300), or 10 to 2400.

    Returns:
        (pixels, dpi): the pixels as the file holds them, before the tone and
        trim that straighten() applies (H x W uint8 when every pixel is grey,
        else H x W x 3 RGB; alpha flattened onto white), and the resolution
        the file records (0.0: none).

    Raises:
        OSError: the file is missing (FileNotFoundError), cannot be opened
            (PermissionError, IsADirectoryError) or is not a page stavefix reads.
        IndexError: the file has no page of that number.
        ValueError: page is negative, or dpi out of range.
        TypeError: an argument of the wrong type.
    """
    return _stavefix.read(_path(path, "read"), _whole(page, "read: page"), _real(dpi, "read: dpi"))


def page_count(path: PathLike) -> int:
    """The number of pages of a file read() reads (1 for BMP, PNG and JPEG).

    Args:
        path: the file (str, bytes or os.PathLike).

    Raises:
        OSError: the file is missing, cannot be opened or is not one stavefix reads.
        TypeError: path is not a path.
    """
    return _stavefix.page_count(_path(path, "page_count"))


def write(path: PathLike, pages: Union[np.ndarray, Sequence[np.ndarray]], dpi: float = 0.0) -> None:
    """Writes one page, or several into one .tif or .pdf file, as the command line writes.

    Args:
        path: the file to write (str, bytes or os.PathLike). Its extension
            names the format: .bmp, .png, .tif, .tiff, .jpg, .jpeg or .pdf
            (any case; no extension: BMP); any other is refused.
        pages: a uint8 array, H x W grey, H x W x 3 RGB (written in colour),
            or H x W x 2 / H x W x 4 with alpha (flattened onto white); or a
            list or tuple of them.
        dpi: the resolution to record in the file (0: none; a colour BMP
            records none, as the command line's 24-bit BMP).

    The file appears whole or not at all.

    Raises:
        ValueError: an unknown extension, several pages for a one-page
            format, or an array of the wrong dtype, shape or size.
        OSError: the file cannot be made (FileNotFoundError for a missing
            folder, PermissionError, ...).
        TypeError: an argument of the wrong type.
    """
    _stavefix.write(_path(path, "write"), pages, _real(dpi, "write: dpi"))


def _options(threads: Any, tilts: Any, dpi: Any, colour: Any, clean: Any, bw: Any, crop: Any,
             upright: Any) -> Dict[str, Any]:
    """The options checked for type and converted for the compiled module."""
    if tilts is not None:
        if isinstance(tilts, (str, bytes)) or not isinstance(tilts, (Sequence, np.ndarray)):
            raise TypeError("straighten: tilts must be None or (left, right), two numbers, "
                            f"not {type(tilts).__name__}")
        if len(tilts) != 2:
            raise ValueError(f"straighten: tilts must be two numbers (left, right), not {len(tilts)}")
        tilts = (_real(tilts[0], "straighten: tilts"), _real(tilts[1], "straighten: tilts"))
    if crop is not None and not isinstance(crop, str):
        raise TypeError(f"straighten: crop must be None, 'sheet' or 'music', not {type(crop).__name__}")
    return {
        "threads": _whole(threads, "straighten: threads"),
        "tilts": tilts,
        "dpi": _real(dpi, "straighten: dpi"),
        "colour": _flag(colour, "straighten: colour"),
        "clean": _flag(clean, "straighten: clean"),
        "bw": _flag(bw, "straighten: bw"),
        "crop": crop,
        "upright": _flag(upright, "straighten: upright"),
    }


class Straightener:
    """Straightens page after page, keeping its storage between them.

    One page at a time goes through a Straightener: calls from several
    threads wait their turn (without holding the GIL). Several
    Straighteners work at once on several threads.
    """

    def __init__(self) -> None:
        self._core = _stavefix.Straightener()

    def straighten(self, array: np.ndarray, threads: int = 0,
                   tilts: Optional[Tuple[float, float]] = None, dpi: float = 0.0,
                   colour: bool = False, clean: bool = False, bw: bool = False,
                   crop: Optional[str] = None, upright: bool = False) -> Tuple[np.ndarray, Report]:
        """Straightens one page; see stavefix.straighten for the arguments and result."""
        return self._core.straighten(
            array, _options(threads, tilts, dpi, colour, clean, bw, crop, upright))


def straighten(array: np.ndarray, threads: int = 0, tilts: Optional[Tuple[float, float]] = None,
               dpi: float = 0.0, colour: bool = False, clean: bool = False, bw: bool = False,
               crop: Optional[str] = None, upright: bool = False) -> Tuple[np.ndarray, Report]:
    """Straightens the staves of one page: the bytes the command line writes for it.

    Args:
        array: the page, uint8: H x W grey, H x W x 3 RGB, or H x W x 2 /
            H x W x 4 with alpha (flattened onto white); any strides; at most
            12000 pixels a side.
        threads: threads to work on (0: every core, up to 1024); the result
            is the same for any count.
        tilts: (left, right), the corner shear in percent of the page width,
            -25 to 25 each (the command line's tiltL tiltR); None: none.
        dpi: the page's resolution, for the report only (0: not known).
        colour: a page in colour comes back in colour (--colour); with
            clean and crop, not with bw (black and white has no colour).
        clean: even white paper (--clean).
        bw: black and white, cleaned first (--bw).
        crop: None, "sheet" or "music": what to keep (--crop).
        upright: stand stems and bar lines up (--upright).

    Returns:
        (straightened, report). straightened: H' x W' uint8 grey, or
        H' x W' x 3 RGB with colour for a page in colour (trimmed of dark
        edges, as the command line writes it). report: a dict of plain
        values that json.dumps takes: width, height, dpi, status ("ok",
        "no staves"), staves (number from 1 at the top, left, right,
        spacing, before, after_columns, after_max, after_rms, centre: the
        centre row in columns left..right; None where nothing was
        measured), staves_seen, line_thickness, line_spacing,
        staves_left_as_read, messages (what the stages said) and seconds
        (read, grey, flatten, detect, field, warp, write).

    Raises:
        ValueError: a bad array (dtype, shape, empty, too large) or an
            option out of its range.
        TypeError: an option of the wrong type.
        RuntimeError: a stage could not go on with this page.
        MemoryError: the page's storage could not be had.
    """
    return Straightener().straighten(array, threads, tilts, dpi, colour, clean, bw, crop, upright)


Straightener.straighten.__doc__ = straighten.__doc__
