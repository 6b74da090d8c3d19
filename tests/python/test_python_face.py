"""The package as Python users expect it: paths of every kind, the exception
each fault raises (never a binding's cast message), pages numbered from 0,
colour and alpha in and out, a report json.dumps takes, signatures,
docstrings and the type stub."""
import errno
import inspect
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest
from PIL import Image

import stavefix

PAGES = os.environ["STAVEFIX_TEST_PAGES"]
TOOL = os.environ["STAVEFIX_EXE"]
SONG = os.path.join(PAGES, "engraved-song-150dpi.bmp")
CAST_WORDS = ("Unable to cast", "incompatible function arguments", "pybind11")


@pytest.mark.parametrize("kind", [str, pathlib.Path, os.fsencode])
def test_every_kind_of_path(tmp_path, kind):
    page = np.arange(35 * 47, dtype=np.uint32).reshape(35, 47).astype(np.uint8)
    path = kind(str(tmp_path / "page.tif"))
    stavefix.write(path, [page, page[::-1]])
    assert stavefix.page_count(path) == 2
    back, _ = stavefix.read(path, page=1)
    assert np.array_equal(back, page[::-1])


@pytest.mark.parametrize("call", [
    lambda p: stavefix.read(p),
    lambda p: stavefix.page_count(p),
])
def test_missing_file_is_file_not_found(tmp_path, call):
    path = tmp_path / "missing.png"
    with pytest.raises(FileNotFoundError) as e:
        call(path)
    assert e.value.errno == errno.ENOENT and e.value.filename == str(path)


def test_file_faults_are_os_errors(tmp_path):
    with pytest.raises(IsADirectoryError):
        stavefix.read(tmp_path)
    text = tmp_path / "notes.txt"
    text.write_text("not a picture\n")
    with pytest.raises(OSError) as e:
        stavefix.read(text)
    assert not isinstance(e.value, FileNotFoundError) and str(text) in str(e.value)
    with pytest.raises(FileNotFoundError):
        stavefix.write(tmp_path / "no" / "folder.png", np.zeros((4, 4), np.uint8))
    (tmp_path / "taken.png").mkdir()
    with pytest.raises(IsADirectoryError):
        stavefix.write(tmp_path / "taken.png", np.zeros((4, 4), np.uint8))


@pytest.mark.parametrize("name", ["out.webp", "out.gif", "out.PNG.txt"])
def test_unknown_extensions_refused_as_the_tool_refuses(tmp_path, name):
    path = tmp_path / name
    tool = subprocess.run([TOOL, SONG, str(path)], capture_output=True, text=True)
    assert tool.returncode == 2
    with pytest.raises(ValueError) as e:
        stavefix.write(path, np.zeros((4, 4), np.uint8))
    assert str(e.value) == "write: " + tool.stderr.strip()
    assert list(tmp_path.iterdir()) == []


def test_pages_numbered_from_0_in_arguments_and_messages(tmp_path):
    path = tmp_path / "three.pdf"
    stavefix.write(path, [np.full((20, 30), v, np.uint8) for v in (0, 100, 200)])
    assert stavefix.page_count(path) == 3
    assert stavefix.read(path, page=2, dpi=72)[0].mean() > stavefix.read(path, page=0, dpi=72)[0].mean()
    with pytest.raises(IndexError, match=r"has no page 3 \(its 3 pages are numbered from 0\)"):
        stavefix.read(path, page=3)
    with pytest.raises(IndexError, match="has no page 1 "):
        stavefix.read(SONG, page=1)
    with pytest.raises(ValueError, match="page must be 0 or more"):
        stavefix.read(path, page=-1)


GREY = np.full((40, 40), 255, np.uint8)


@pytest.mark.parametrize("call,error,says", [
    (lambda: stavefix.read(5), TypeError, "path"),
    (lambda: stavefix.read(None), TypeError, "path"),
    (lambda: stavefix.read(SONG, page=1.0), TypeError, "page"),
    (lambda: stavefix.read(SONG, page="0"), TypeError, "page"),
    (lambda: stavefix.read(SONG, dpi="300"), TypeError, "dpi"),
    (lambda: stavefix.read(SONG, dpi=5), ValueError, "dpi"),
    (lambda: stavefix.page_count(3.5), TypeError, "path"),
    (lambda: stavefix.write(1, GREY), TypeError, "path"),
    (lambda: stavefix.write("x.png", GREY, dpi=None), TypeError, "dpi"),
    (lambda: stavefix.write("x.png", GREY.astype(float)), ValueError, "uint8"),
    (lambda: stavefix.write("x.png", [GREY, "page"]), ValueError, "NumPy array"),
    (lambda: stavefix.straighten(GREY, tilts="ab"), TypeError, "tilts"),
    (lambda: stavefix.straighten(GREY, tilts=5), TypeError, "tilts"),
    (lambda: stavefix.straighten(GREY, tilts=(1, "a")), TypeError, "tilts"),
    (lambda: stavefix.straighten(GREY, tilts=(1, 2, 3)), ValueError, "tilts"),
    (lambda: stavefix.straighten(GREY, tilts=(float("nan"), 0)), ValueError, "tilts"),
    (lambda: stavefix.straighten(GREY, crop=1), TypeError, "crop"),
    (lambda: stavefix.straighten(GREY, crop="none"), ValueError, "crop"),
    (lambda: stavefix.straighten(GREY, threads=1.5), TypeError, "threads"),
    (lambda: stavefix.straighten(GREY, threads=2000), ValueError, "threads"),
    (lambda: stavefix.straighten(GREY, threads=-3), ValueError, "threads"),
    (lambda: stavefix.straighten(GREY, dpi="x"), TypeError, "dpi"),
    (lambda: stavefix.straighten(GREY, dpi=float("inf")), ValueError, "dpi"),
    (lambda: stavefix.straighten(GREY, colour="yes"), TypeError, "colour"),
    (lambda: stavefix.straighten(GREY, colour=True, bw=True), ValueError, "black and white has no colour"),
    (lambda: stavefix.straighten(GREY, upright=1), TypeError, "upright"),
    (lambda: stavefix.Straightener().straighten(GREY, tilts={}), TypeError, "tilts"),
])
def test_arguments_refused_with_python_exceptions(call, error, says):
    with pytest.raises(error, match=says) as e:
        call()
    assert not any(w in str(e.value) for w in CAST_WORDS), str(e.value)


@pytest.fixture(scope="module")
def cast_page(tmp_path_factory):
    """The engraved page in colour with a warm cast: paper (236, 222, 190),
    ink (60, 52, 40), and a faint uneven light across it."""
    grey, _ = stavefix.read(SONG)
    ink = 1.0 - grey.astype(float) / 255.0
    paper = np.array([236.0, 222.0, 190.0]) * (0.94 + 0.06 * np.linspace(0, 1, grey.shape[1]))[None, :, None]
    rgb = paper * (1 - ink[..., None]) + np.array([60.0, 52.0, 40.0]) * ink[..., None]
    return np.clip(np.round(rgb), 0, 255).astype(np.uint8)


def test_colour_luma_is_the_grey_output(cast_page):
    grey, _ = stavefix.straighten(cast_page, threads=1)
    colour, report = stavefix.straighten(cast_page, threads=1, colour=True)
    assert report["status"] == "ok" and colour.shape == grey.shape + (3,)
    # The grey the page's reader takes of a pixel: the mean of its channels.
    luma = colour.astype(float).mean(axis=2)
    assert np.abs(luma - grey).max() <= 0.5
    # The cast is kept where there is room: paper warmer in red than in blue.
    paper = (grey > 200) & (grey < 250)
    assert paper.sum() > 1000
    assert np.median(colour[..., 0][paper].astype(int) - colour[..., 2][paper]) > 20


@pytest.mark.parametrize("crop", [None, "sheet"])
def test_colour_clean_is_the_clean_grey_output(cast_page, crop):
    grey, _ = stavefix.straighten(cast_page, threads=1, clean=True, crop=crop)
    colour, report = stavefix.straighten(cast_page, threads=1, colour=True, clean=True, crop=crop)
    assert report["status"] == "ok" and colour.shape == grey.shape + (3,)
    assert np.abs(colour.astype(float).mean(axis=2) - grey).max() <= 0.5
    # The warm paper made white where the grey page is white.
    white = grey == 255
    assert white.sum() > grey.size // 2
    assert (colour[white] == 255).all()


@pytest.mark.parametrize("ext", ["bmp", "png", "tif", "jpg", "pdf"])
def test_colour_written_and_read_back(tmp_path, cast_page, ext):
    page = cast_page[:200, :300]
    path = tmp_path / f"colour.{ext}"
    stavefix.write(path, page, dpi=150)
    back, dpi = stavefix.read(path, dpi=150)
    assert back.shape == page.shape
    if ext in ("bmp", "png", "tif"):
        assert np.array_equal(back, page)
    else:  # lossy (JPEG) or rendered (PDF): close
        assert np.abs(back.astype(int) - page).mean() < 3


def test_rgba_flattened_onto_white_as_the_reader_does(tmp_path, cast_page):
    rng = np.random.default_rng(3)
    alpha = rng.integers(0, 256, cast_page.shape[:2], dtype=np.uint8)
    alpha[:, : cast_page.shape[1] // 2] = 255
    rgba = np.dstack([cast_page, alpha])
    path = tmp_path / "alpha.png"
    Image.fromarray(rgba, "RGBA").save(path)
    # PIL's own composite over white, to the rounding.
    white = Image.new("RGBA", (rgba.shape[1], rgba.shape[0]), (255, 255, 255, 255))
    flat = np.asarray(Image.alpha_composite(white, Image.fromarray(rgba, "RGBA")).convert("RGB"))
    read, _ = stavefix.read(path)
    assert np.abs(read.astype(int) - flat).max() <= 1
    # An RGBA array straightens as the file it came from reads.
    got, _ = stavefix.straighten(rgba, threads=1)
    want, _ = stavefix.straighten(read, threads=1)
    assert np.array_equal(got, want)
    # Grey and alpha alike.
    ga = np.dstack([cast_page[..., 1], alpha])
    Image.fromarray(ga, "LA").save(tmp_path / "la.png")
    assert np.array_equal(stavefix.straighten(ga, threads=1)[0],
                          stavefix.straighten(stavefix.read(tmp_path / "la.png")[0], threads=1)[0])
    stavefix.write(tmp_path / "flat.png", rgba)
    assert np.array_equal(stavefix.read(tmp_path / "flat.png")[0], read)


def test_report_is_plain_json(tmp_path):
    grey, dpi = stavefix.read(SONG)
    _, report = stavefix.straighten(grey, dpi=dpi, threads=1)
    text = json.dumps(report, allow_nan=False)
    back = json.loads(text)
    assert back == report
    stave = back["staves"][0]
    assert len(stave["centre"]) == stave["right"] - stave["left"] + 1
    # The command line's report of the same page holds the same staves.
    out = tmp_path / "r.json"
    subprocess.run([TOOL, "--threads", "1", "--report", str(out), SONG, str(tmp_path / "o.bmp")],
                   check=True, stderr=subprocess.DEVNULL)
    tool = json.loads(out.read_text())
    tool_page = tool[0] if isinstance(tool, list) else tool.get("pages", [tool])[0]
    assert [s["left"] for s in tool_page["staves"]] == [s["left"] for s in report["staves"]]


@pytest.mark.parametrize("function,params", [
    (stavefix.read, ["path", "page", "dpi"]),
    (stavefix.page_count, ["path"]),
    (stavefix.write, ["path", "pages", "dpi"]),
    (stavefix.straighten, ["array", "threads", "tilts", "dpi", "colour", "clean", "bw", "crop", "upright"]),
    (stavefix.Straightener.straighten,
     ["self", "array", "threads", "tilts", "dpi", "colour", "clean", "bw", "crop", "upright"]),
])
def test_signatures_and_docstrings(function, params):
    sig = inspect.signature(function)
    assert list(sig.parameters) == params
    doc = inspect.getdoc(function)
    for name in params[1:] if params[0] == "self" else params:
        assert f"{name}:" in doc, name
    assert sig.return_annotation is not inspect.Signature.empty


def test_stub_beside_the_compiled_module():
    compiled = pathlib.Path(stavefix._stavefix.__file__)
    stub = compiled.parent / "_stavefix.pyi"
    assert stub.is_file() and (compiled.parent / "py.typed").is_file()
    text = stub.read_text()
    for name in ("read", "page_count", "write"):
        assert f"def {name}(" in text and callable(getattr(stavefix._stavefix, name))
    assert "class Straightener" in text
    assert stavefix.__version__.count(".") == 2
