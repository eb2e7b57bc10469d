import os
from collections.abc import Iterable
from typing import Any, Final, Literal, Protocol, final

__version__: Final[str]

_Status = Literal["ok", "not_found", "bad_length", "bad_prefix"]

class _SupportsArray(Protocol):
    # A NumPy array, or what NumPy turns into one (a pandas Series).
    def __array__(self) -> Any: ...

class Error(Exception):
    """A database that cannot be opened: a missing or damaged file, a wrong password."""

@final
class Record(tuple[str, str, str, str, str, str, str, str, str]):
    """The answer for one text. The place fields are "" unless status is "ok"."""

    __match_args__: Final = (
        "input", "status", "block", "carrier", "area", "province", "city", "zip", "area_code"
    )
    n_fields: Final[int]
    n_sequence_fields: Final[int]
    n_unnamed_fields: Final[int]
    @property
    def input(self) -> str: ...
    @property
    def status(self) -> _Status: ...
    @property
    def block(self) -> str: ...
    @property
    def carrier(self) -> str: ...
    @property
    def area(self) -> str: ...
    @property
    def province(self) -> str: ...
    @property
    def city(self) -> str: ...
    @property
    def zip(self) -> str: ...
    @property
    def area_code(self) -> str: ...

class Database:
    """An open location database; lookups answer from memory, from any thread."""

    def __init__(self, path: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None) -> None:
        """Opens path; without one $ZORVANE_DB, else the installed database.

        Raises Error when it cannot be opened.
        """
    def lookup(self, text: str, /, *, normalize: bool = False) -> Record:
        """Looks one text up. Raises TypeError when text is not a str."""
    def lookup_many(
        self, texts: Iterable[str] | _SupportsArray, /, *, normalize: bool = False
    ) -> dict[str, list[str]]:
        """Looks many texts up (an iterable of str, or a NumPy array of integers
        or strings) and returns the columns input, status, block, carrier, area,
        province, city, zip and area_code as lists of equal length, with ""
        for the place of a text whose status is not "ok". Releases the GIL
        while it looks up.
        """
    @property
    def path(self) -> str: ...
    @property
    def data_version(self) -> str: ...
    @property
    def row_count(self) -> int: ...
    @property
    def notice(self) -> str: ...
