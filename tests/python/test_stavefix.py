"""The Python module against the command line: the same bytes for the same
pages, any array layout, any number of Python threads; refusals of bad arrays
with clear messages; nothing printed."""
import os
import subprocess
import threading

import numpy as np
import pytest

import stavefix

PAGES = os.environ["STAVEFIX_TEST_PAGES"]
TOOL = os.environ["STAVEFIX_EXE"]
MAKE_PAGE = os.environ["MAKE_PAGE_EXE"]


def tool_output(tmp_path, page, *tilts, options=()):
    """The tool's own output for a file, read back as a grey array."""
    out = str(tmp_path / "tool.bmp")
    subprocess.run([TOOL, "--threads", "2", *options, page, out, *tilts], check=True,
                   stderr=subprocess.DEVNULL)
    array, _ = stavefix.read(out)
    return array


@pytest.fixture(scope="module")
def bent_page(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("bent") / "bent.bmp")
    subprocess.run([MAKE_PAGE, path, "--curl", "18", "--skew", "0.8", "--spine", "6", "--wave", "2",
                    "--blur", "0.7", "--noise", "6"], check=True, stderr=subprocess.DEVNULL)
    return path


@pytest.mark.parametrize("name,tilts", [
    ("engraved-piano-150dpi.bmp", ()),
    ("engraved-song-150dpi.bmp", ()),
    ("engraved-song-150dpi.bmp", ("5", "-3")),
    ("bent", ()),
])
def test_same_bytes_as_the_tool(tmp_path, bent_page, name, tilts):
    page = bent_page if name == "bent" else os.path.join(PAGES, name)
    want = tool_output(tmp_path, page, *tilts)
    array, dpi = stavefix.read(page)
    got, report = stavefix.straighten(array, threads=1,
                                      tilts=tuple(float(t) for t in tilts) if tilts else None,
                                      dpi=dpi)
    assert got.dtype == np.uint8 and got.shape == want.shape
    assert np.array_equal(got, want)
    assert report["status"] == "ok" and len(report["staves"]) > 0
    assert report["width"] == got.shape[1] and report["height"] == got.shape[0]
    assert report["dpi"] == dpi
    assert "detect " in report["messages"]


def layouts(grey):
    """The same page in other memory layouts."""
    padded = np.zeros((grey.shape[0], grey.shape[1] + 7), np.uint8)
    padded[:, :grey.shape[1]] = grey
    flipped = np.ascontiguousarray(grey[::-1])
    planes = np.stack([grey, grey, grey])  # channels far apart
    return {
        "padded rows": padded[:, :grey.shape[1]],
        "bottom up": flipped[::-1],
        "fortran order": np.asfortranarray(grey),
        "every other column": np.repeat(grey, 2, axis=1)[:, ::2],
        "rgb": np.stack([grey, grey, grey], axis=-1),
        "rgb planes": planes.transpose(1, 2, 0),
    }


def test_any_layout_same_bytes(bent_page):
    grey, _ = stavefix.read(bent_page)
    want, _ = stavefix.straighten(grey, threads=2)
    for name, array in layouts(grey).items():
        got, _ = stavefix.straighten(array, threads=2)
        assert np.array_equal(got, want), name


def test_threads_give_single_thread_results(bent_page):
    grey, _ = stavefix.read(bent_page)
    song, _ = stavefix.read(os.path.join(PAGES, "engraved-song-150dpi.bmp"))
    pages = [grey, song, grey[::-1].copy(), song[:, ::-1].copy()]
    alone = [stavefix.straighten(p, threads=1)[0] for p in pages]
    together = [None] * len(pages)
    shared = stavefix.Straightener()

    def work(i):
        maker = shared.straighten if i % 2 else stavefix.straighten
        together[i] = maker(pages[i], threads=1)[0]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(pages))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, (a, b) in enumerate(zip(alone, together)):
        assert b is not None and np.array_equal(a, b), i


@pytest.mark.parametrize("array,says", [
    (np.zeros((20, 20), np.float32), "dtype uint8"),
    (np.zeros((20, 20), np.int16), "dtype uint8"),
    (np.zeros((20, 20), bool), "dtype uint8"),
    (np.zeros(20, np.uint8), "H x W"),
    (np.zeros((20, 20, 5), np.uint8), "H x W"),
    (np.zeros((20, 20, 1), np.uint8), "H x W"),
    (np.zeros((2, 20, 20, 3), np.uint8), "H x W"),
    (np.zeros((0, 20), np.uint8), "empty"),
    (np.zeros((20, 0, 3), np.uint8), "empty"),
    (np.zeros((1, 12001), np.uint8), "too large"),
    (np.zeros((12001, 1), np.uint8), "too large"),
    ([[0, 255], [255, 0]], "NumPy array"),
])
def test_bad_arrays_raise_value_error(array, says):
    with pytest.raises(ValueError, match=says):
        stavefix.straighten(array)


@pytest.mark.parametrize("options,says", [
    ({"tilts": (30, 0)}, "tilts"),
    ({"threads": -1}, "threads"),
    ({"dpi": -5}, "dpi"),
    ({"crop": "page"}, "crop"),
    ({"colour": True, "bw": True}, "colour does not go with bw"),
])
def test_bad_options_raise_value_error(options, says):
    with pytest.raises(ValueError, match=says):
        stavefix.straighten(np.full((40, 40), 255, np.uint8), **options)


@pytest.fixture(scope="module")
def option_pages(tmp_path_factory):
    """A photo-like page and a turned one seen in perspective."""
    folder = tmp_path_factory.mktemp("looks")
    pages = {"photo": str(folder / "photo.bmp"), "turned": str(folder / "turned.bmp")}
    subprocess.run([MAKE_PAGE, pages["photo"], "--photo", "--width", "1300", "--height", "1700",
                    "--curl", "18", "--seed", "3"], check=True, stderr=subprocess.DEVNULL)
    subprocess.run([MAKE_PAGE, pages["turned"], "--width", "1000", "--height", "1300", "--curl", "10",
                    "--turn", "2", "--perspective", "1.5", "--seed", "5"], check=True,
                   stderr=subprocess.DEVNULL)
    return pages


@pytest.mark.parametrize("page,args,options", [
    ("turned", ["--upright"], {"upright": True}),
    ("photo", ["--clean"], {"clean": True}),
    ("photo", ["--bw", "--crop"], {"bw": True, "crop": "sheet"}),
    ("photo", ["--clean", "--crop", "music"], {"clean": True, "crop": "music"}),
])
def test_output_options_give_the_tools_bytes(tmp_path, option_pages, page, args, options):
    path = option_pages[page]
    want = tool_output(tmp_path, path, options=args)
    # The option changes the page, so an option lost on the way could not pass.
    assert not np.array_equal(want, tool_output(tmp_path, path))
    array, _ = stavefix.read(path)
    got, report = stavefix.straighten(array, threads=1, **options)
    assert report["status"] == "ok"
    assert got.shape == want.shape and np.array_equal(got, want)


def test_colour_keeps_the_tint(option_pages):
    grey, _ = stavefix.read(option_pages["photo"])
    tint = np.array([1.0, 0.9, 0.72])
    rgb = np.round(grey[:, :, None] * tint[None, None, :]).astype(np.uint8)
    flat, _ = stavefix.straighten(grey, threads=1)
    got, report = stavefix.straighten(rgb, threads=1, colour=True)
    assert report["status"] == "ok"
    assert got.shape == flat.shape + (3,)
    # The paper's tint survives the warp: green and blue against red as given.
    paper = got[:, :, 0] > 120
    red = got[:, :, 0][paper].astype(float)
    for c, share in ((1, 0.9), (2, 0.72)):
        assert np.median(got[:, :, c][paper] / red) == pytest.approx(share, abs=0.02)


@pytest.mark.parametrize("ext", ["bmp", "png", "tif", "pdf"])
def test_write_and_read_back(tmp_path, ext):
    rng = np.random.default_rng(5)
    page = rng.integers(0, 256, (37, 53), dtype=np.uint8)
    path = str(tmp_path / f"page.{ext}")
    stavefix.write(path, page, dpi=300)
    back, dpi = stavefix.read(path, dpi=300)
    assert dpi == pytest.approx(300)
    if ext == "pdf":  # rendered by poppler: the size, not every byte
        assert back.shape[:2] == page.shape
    else:
        assert np.array_equal(back, page)


def test_many_pages(tmp_path):
    pages = [np.full((30, 40), v, np.uint8) for v in (0, 128, 255)]
    path = str(tmp_path / "book.tif")
    stavefix.write(path, pages)
    assert stavefix.page_count(path) == 3
    for k, p in enumerate(pages):
        assert np.array_equal(stavefix.read(path, page=k)[0], p)
    with pytest.raises(IndexError):
        stavefix.read(path, page=3)
    with pytest.raises(ValueError, match="tif"):
        stavefix.write(str(tmp_path / "one.png"), pages)


def test_failures_raise_and_nothing_is_printed(tmp_path, capfd, bent_page):
    with pytest.raises(FileNotFoundError, match="No such file"):
        stavefix.read(str(tmp_path / "missing.png"))
    bad = tmp_path / "cut.png"
    bad.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 20)
    with pytest.raises(OSError, match="Cannot read PNG file"):
        stavefix.read(str(bad))
    with pytest.raises(FileNotFoundError):
        stavefix.write(str(tmp_path / "no" / "such" / "folder.png"), np.zeros((5, 5), np.uint8))
    grey, _ = stavefix.read(bent_page)
    out, report = stavefix.straighten(grey)
    stavefix.write(str(tmp_path / "out.png"), out)
    captured = capfd.readouterr()
    assert captured.err == "" and captured.out == ""
    assert report["messages"].startswith("detect ")
