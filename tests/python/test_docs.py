"""What documents the module stays true to it: the READMEs show the
example files as they are, the type stubs name what the module has (and nothing
else), and help() documents every method and attribute."""
import ast
import pydoc
import re
import unittest

import support
import zorvane

STUBS = support.SOURCE_ROOT / "python" / "zorvane" / "_zorvane.pyi"
EXAMPLES = support.SOURCE_ROOT / "python" / "examples"


def public(names) -> set:
    return {n for n in names if not n.startswith("_") or n == "__version__"}


def stub_names() -> dict:
    """The public names of the stubs: None for the module, and each class."""
    tree = ast.parse(STUBS.read_text(encoding="utf-8"))
    names = {None: set()}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names[None].add(node.name)
            names[node.name] = public(
                n.name if isinstance(n, (ast.FunctionDef, ast.ClassDef)) else n.target.id
                for n in node.body if isinstance(n, (ast.FunctionDef, ast.AnnAssign)))
        elif isinstance(node, ast.AnnAssign):
            names[None].add(node.target.id)
        elif isinstance(node, ast.Assign):
            names[None].update(t.id for t in node.targets)
    return {k: public(v) for k, v in names.items()}


class Docs(unittest.TestCase):
    def test_readmes_show_the_examples_as_they_are(self):
        def blocks(text: str) -> list:
            return re.findall(r"^```python\n(.*?)^```\n", text, re.S | re.M)

        # The module's own page shows every example; the project's README
        # shows the plain one in its Python section.
        guide = (support.SOURCE_ROOT / "python" / "README.md").read_text(encoding="utf-8")
        readme = (support.SOURCE_ROOT / "README.md").read_text(encoding="utf-8")
        section = re.search(r"^## Python\n(.*?)^## ", readme, re.S | re.M).group(1)
        examples = sorted(EXAMPLES.glob("*.py"))
        self.assertEqual(len(examples), 3)
        for example in examples:
            with self.subTest(example=example.name):
                self.assertIn(example.read_text(encoding="utf-8"), blocks(guide))
        self.assertIn((EXAMPLES / "lookup.py").read_text(encoding="utf-8"), blocks(section))

    def test_stubs_name_what_the_module_has(self):
        stubs = stub_names()
        module = public(n for n in dir(zorvane) if n != "_zorvane" and
                        not isinstance(getattr(zorvane, n), type(zorvane)))
        self.assertEqual(stubs[None], module)
        self.assertEqual(set(zorvane.__all__), module)
        for cls in (zorvane.Database, zorvane.Record, zorvane.City, zorvane.Error):
            with self.subTest(cls=cls.__name__):
                base = cls.__mro__[1]
                members = public(set(dir(cls)) - set(dir(base)))
                self.assertEqual(stubs[cls.__name__] - set(dir(base)), members)

    def test_help_documents_every_member(self):
        text = pydoc.render_doc(zorvane, renderer=pydoc.plaintext)
        for name in ("lookup_many(self, texts, /, *, normalize=False, all_numbers=False)",
                     "lookup_frame(self, texts, /, *, normalize=False, all_numbers=False)",
                     "lookup(self, text, /, *, normalize=False, all_numbers=False)",
                     "cities_of_area_code(self, code, /)", "cities_named(self, name, /)",
                     "cities_of_zip(self, zip, /)", "blocks_of(self, city, /)", "class Record",
                     "class City", "class Error", "data_version", "row_count", "area_code",
                     "service_class", "'' unless status is 'ok'"):
            self.assertIn(name, text)
        members = [getattr(zorvane.Database, n) for n in public(dir(zorvane.Database))]
        members += [getattr(zorvane.Record, n) for n in support.ALL_NUMBERS_COLUMNS]
        members += [getattr(zorvane.City, n) for n in zorvane.City.__match_args__]
        for member in members:
            with self.subTest(member=member):
                self.assertTrue(member.__doc__)


if __name__ == "__main__":
    unittest.main()
