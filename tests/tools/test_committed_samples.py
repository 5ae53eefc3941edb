"""The committed sample and pictures are what the project's own tools make of their sources:
data/land-110m.b from data/source/land-110m.json, and every picture in docs/ from lurvo's
output.xml for data/land-110m.b, drawn again with the options recorded in the picture."""

import glob
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import geojson_to_shoreline  # noqa: E402
import render_svg  # noqa: E402

SAMPLE = os.path.join(ROOT, "data", "land-110m.b")


class CommittedSamples(unittest.TestCase):
    def test_sample_is_the_conversion_of_its_source(self):
        document = geojson_to_shoreline.load_document(
            os.path.join(ROOT, "data", "source", "land-110m.json")
        )
        with open(SAMPLE, "rb") as handle:
            self.assertEqual(geojson_to_shoreline.convert(document), handle.read())

    def test_pictures_are_drawn_from_the_sample_output(self):
        lurvo = os.environ.get("LURVO_EXECUTABLE")
        if not lurvo:
            self.skipTest("LURVO_EXECUTABLE not set")
        pictures = sorted(glob.glob(os.path.join(ROOT, "docs", "*.svg")))
        self.assertTrue(pictures)
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run([lurvo, SAMPLE], cwd=directory, check=True)
            output = os.path.join(directory, "output.xml")
            for picture in pictures:
                with self.subTest(os.path.basename(picture)):
                    with open(picture, encoding="utf-8") as handle:
                        committed = handle.read()
                    description = ElementTree.fromstring(committed).find(
                        "{http://www.w3.org/2000/svg}desc"
                    )
                    options = description.text.split()[1:]
                    drawn = os.path.join(directory, "picture.svg")
                    self.assertEqual(render_svg.main([output, "-o", drawn, *options]), 0)
                    with open(drawn, encoding="utf-8") as handle:
                        self.assertEqual(handle.read(), committed, "run `make pictures`")


if __name__ == "__main__":
    unittest.main()
