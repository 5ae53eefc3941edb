"""The documents (README.md, CHANGELOG.md, docs/*.md) as a reader follows them: every relative
link and anchor points at something real; and every code block of the README and docs/ is an
example that a test or a CI step runs. A block is named by the line before its opening fence,
<!-- example NAME --> (cmake/doc_examples.cmake takes it out by that name); only a block marked
as text needs none. Each name is given once, is run by a test or a step (a call of
lurvo_doc_example, lurvo_example_program, doc_example or run_doc_example with it in tests/ or
.ci/), is listed in docs/developing.md's table of examples, and CMake takes out exactly the
block's text."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The blocks of the format's definition that show a conformance case's bytes or a vertex's
# arithmetic (```hex PATH, ```document PATH, ```stderr CASE, ```trace VERTEX): they are held to
# the cases and to the independent model by conformance.definition_examples
# (tests/conformance/check_definition.py), not taken out as examples.
DEFINITION = "docs/format.md"
DEFINITION_KINDS = {"hex", "document", "stderr", "trace"}

FENCE = re.compile(r"^```(\S*)(?:[ \t]+\S.*)?$")
NAME = re.compile(r"^<!-- example (\S+) -->$")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
INLINE_CODE = re.compile(r"`[^`]*`")


def documents():
    """The documents' paths relative to the root: the README, the changelog and docs/*.md."""
    names = ["README.md", "CHANGELOG.md"]
    names += sorted(
        os.path.join("docs", name)
        for name in os.listdir(os.path.join(ROOT, "docs"))
        if name.endswith(".md")
    )
    return [name for name in names if os.path.exists(os.path.join(ROOT, name))]


def read(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as handle:
        return handle.read()


class Block:
    def __init__(self, document, line, language, name, text):
        self.document, self.line, self.language, self.name, self.text = (
            document,
            line,
            language,
            name,
            text,
        )

    def where(self):
        return f"{self.document}:{self.line}"


def parse(name):
    """The fenced blocks of a document, and its lines outside them (number, text)."""
    blocks, prose = [], []
    lines = read(name).split("\n")
    at = 0
    while at < len(lines):
        opening = FENCE.match(lines[at])
        if opening is None:
            prose.append((at + 1, lines[at]))
            at += 1
            continue
        named = NAME.match(lines[at - 1]) if at > 0 else None
        end = at + 1
        while end < len(lines) and not re.match(r"^```\s*$", lines[end]):
            end += 1
        if end == len(lines):
            raise AssertionError(f"{name}:{at + 1}: a block without its closing fence")
        text = "".join(line + "\n" for line in lines[at + 1 : end])
        blocks.append(
            Block(name, at + 1, opening.group(1), named.group(1) if named else None, text)
        )
        at = end + 1
    return blocks, prose


def slug(heading):
    """The anchor that a heading gets, as the usual Markdown renderers make it: lower case, the
    code marks and punctuation dropped, spaces as hyphens."""
    text = heading.replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(name):
    seen, found = {}, set()
    for _, line in parse(name)[1]:
        heading = HEADING.match(line)
        if heading is None:
            continue
        base = slug(heading.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def example_blocks():
    """The blocks of the README and docs/ (the changelog shows no code)."""
    return [block for name in documents() if name != "CHANGELOG.md" for block in parse(name)[0]]


def run_references():
    """Every call that takes an example out, in tests/ and .ci/: the names it takes."""
    call = re.compile(
        r"(?:\b(?:lurvo_doc_example|lurvo_example_program)\(|\b(?:run_)?doc_example\s+)"
        r"([^\s)\"'$]+)"
    )
    names = set()
    for top in ("tests", ".ci"):
        for directory, _, files in os.walk(os.path.join(ROOT, top)):
            if "node_modules" in directory:
                continue
            for file in files:
                if file.endswith((".sh", ".txt", ".cmake")) or file == "run":
                    with open(os.path.join(directory, file), encoding="utf-8") as handle:
                        names.update(call.findall(handle.read()))
    return names


class Links(unittest.TestCase):
    def test_every_relative_link_and_anchor_points_at_something_real(self):
        for name in documents():
            for number, line in parse(name)[1]:
                for target in LINK.findall(INLINE_CODE.sub("", line)):
                    if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                        continue  # http:, mailto: and the like
                    path, _, anchor = target.partition("#")
                    linked = (
                        os.path.normpath(os.path.join(os.path.dirname(name), path))
                        if path
                        else name
                    )
                    with self.subTest(document=f"{name}:{number}", target=target):
                        self.assertTrue(
                            os.path.exists(os.path.join(ROOT, linked)), f"no file {linked}"
                        )
                        if anchor:
                            self.assertTrue(linked.endswith(".md"), "an anchor into " + linked)
                            self.assertIn(anchor, anchors(linked), f"no heading in {linked}")

    def test_the_slugs_are_those_of_the_renderers(self):
        for heading, expected in (
            ("Two commands", "two-commands"),
            ("lurvo in C++, C, Python and the browser", "lurvo-in-c-c-python-and-the-browser"),
            ("The documents' examples", "the-documents-examples"),
            ("`lurvo/lurvo_c.h` from C", "lurvolurvo_ch-from-c"),
        ):
            self.assertEqual(slug(heading), expected)


class Examples(unittest.TestCase):
    def test_every_block_but_text_is_a_named_example(self):
        for block in example_blocks():
            with self.subTest(block=block.where()):
                if block.document == DEFINITION and block.language in DEFINITION_KINDS:
                    self.assertIsNone(block.name, "a definition's block is no example")
                elif block.language != "text":
                    self.assertIsNotNone(block.name, "a block with no <!-- example NAME --> line")
                    self.assertRegex(block.name, r"^[A-Za-z0-9_.+-]+$")

    def test_each_name_is_given_once(self):
        seen = {}
        for block in example_blocks():
            if block.name is not None:
                with self.subTest(name=block.name):
                    self.assertNotIn(
                        block.name, seen, f"{block.where()} and {seen.get(block.name)}"
                    )
                    seen[block.name] = block.where()

    def test_each_example_is_run_by_a_test_or_a_step(self):
        run = run_references()
        for block in example_blocks():
            if block.name is not None:
                with self.subTest(name=block.name, block=block.where()):
                    self.assertIn(block.name, run, "no test or CI step takes it out")

    def test_developing_lists_every_example(self):
        listed, inside = set(), False
        for _, line in parse(os.path.join("docs", "developing.md"))[1]:
            heading = HEADING.match(line)
            if heading:
                inside = heading.group(2) == "The documents' examples"
            row = re.match(r"^\| `([^`]+)` \| [^|]+ \| [^|]+ \|$", line)
            if inside and row:
                listed.add(row.group(1))
        named = {block.name for block in example_blocks() if block.name is not None}
        self.assertEqual(listed, named)

    def test_cmake_takes_out_exactly_each_block(self):
        cmake = shutil.which("cmake")
        if cmake is None:
            self.skipTest("needs cmake")
        script = os.path.join(ROOT, "cmake", "doc_examples.cmake")
        with tempfile.TemporaryDirectory() as work:
            output = os.path.join(work, "example")
            for block in example_blocks():
                if block.name is None:
                    continue
                with self.subTest(name=block.name):
                    self.assertNotIn("`", block.text, "a backtick would end the block early")
                    taken = subprocess.run(
                        [cmake, f"-DEXAMPLE={block.name}", f"-DOUTPUT={output}", "-P", script],
                        capture_output=True,
                        text=True,
                        timeout=60,
                    )
                    self.assertEqual(taken.returncode, 0, taken.stderr)
                    with open(output, encoding="utf-8") as handle:
                        self.assertEqual(handle.read(), block.text)

    def test_cmake_refuses_a_name_that_no_document_gives(self):
        cmake = shutil.which("cmake")
        if cmake is None:
            self.skipTest("needs cmake")
        with tempfile.TemporaryDirectory() as work:
            taken = subprocess.run(
                [
                    cmake,
                    "-DEXAMPLE=no-such-example",
                    f"-DOUTPUT={os.path.join(work, 'example')}",
                    "-P",
                    os.path.join(ROOT, "cmake", "doc_examples.cmake"),
                ],
                capture_output=True,
                text=True,
                timeout=60,
            )
        self.assertNotEqual(taken.returncode, 0)
        self.assertIn("no document names the example no-such-example", taken.stderr)


if __name__ == "__main__":
    unittest.main()
