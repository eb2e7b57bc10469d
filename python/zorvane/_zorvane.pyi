import os
from collections.abc import Iterable
from types import TracebackType
from typing import Any, Final, Literal, Protocol, final

import pandas

__version__: Final[str]
# (major, minor, patch) of the library, as __version__ says it.
version_info: Final[tuple[int, int, int]]

_Status = Literal["ok", "not_found", "bad_length", "bad_prefix", "landline", "service"]
_ServiceClass = Literal[
    "", "emergency", "public_service", "carrier_service", "national_service", "toll_free"
]

class _SupportsArray(Protocol):
    # A NumPy array, or what NumPy turns into one (a pandas Series).
    def __array__(self) -> Any: ...

class Error(Exception):
    """A database that cannot be opened, or a call on a closed one."""

class NoSuchFileError(Error, FileNotFoundError):
    """No file at the path."""

class CannotReadError(Error, OSError):
    """A file that cannot be read: no permission, a read error."""

class NotADatabaseError(Error):
    """A file that is not a Zorvane database, or a damaged one."""

class WrongPasswordError(Error):
    """A Zorvane database with another password."""

@final
class Record(tuple[str, str, str, str, str, str, str, str, str]):
    """The answer for one text. The place fields are "" unless status is "ok"
    (or "landline": the area code's place). service_class and service_name
    are read by name only; the tuple is the first nine fields."""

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
    @property
    def service_class(self) -> _ServiceClass: ...
    @property
    def service_name(self) -> str: ...

@final
class City(tuple[str, str, str, str]):
    """A city of the area-code table; Database.blocks_of takes it back."""

    __match_args__: Final = ("area_code", "province", "city", "zip")
    n_fields: Final[int]
    n_sequence_fields: Final[int]
    n_unnamed_fields: Final[int]
    @property
    def area_code(self) -> str: ...
    @property
    def province(self) -> str: ...
    @property
    def city(self) -> str: ...
    @property
    def zip(self) -> str: ...

class Database:
    """An open location database; lookups answer from memory, from any thread."""

    def __init__(self, path: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None) -> None:
        """Opens path; without one $ZORVANE_DB, else the installed database.

        Raises a subclass of Error when it cannot be opened (MemoryError when
        memory runs out). Every method but close() raises Error after close().
        """
    def close(self) -> None:
        """Lets the database go; closing twice does nothing."""
    def __enter__(self) -> Database: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc_value: BaseException | None,
        traceback: TracebackType | None,
    ) -> Literal[False]: ...
    def lookup(self, text: str, /, *, normalize: bool = False, all_numbers: bool = False) -> Record:
        """Looks one text up; with all_numbers also as a landline or a service
        number. Raises TypeError when text is not a str."""
    def lookup_many(
        self,
        texts: Iterable[str] | _SupportsArray,
        /,
        *,
        normalize: bool = False,
        all_numbers: bool = False,
    ) -> dict[str, list[str]]:
        """Looks many texts up (an iterable of str, or a NumPy array of integers
        or strings) and returns the columns input, status, block, carrier, area,
        province, city, zip and area_code as lists of equal length, with ""
        for the place of a text whose status is not "ok"; with all_numbers
        also service_class and service_name. Releases the GIL while it looks up.
        """
    def lookup_frame(
        self,
        texts: Iterable[str] | _SupportsArray,
        /,
        *,
        normalize: bool = False,
        all_numbers: bool = False,
    ) -> pandas.DataFrame:
        """lookup_many's records as a pandas.DataFrame, the same columns in the
        same order, one row per text. status and the place columns are
        Categoricals with every status and every place text of the database
        as categories. block is a uint32 column, the value of a mobile
        number's seven-digit block (0 for a rejected text); with all_numbers
        a Categorical of the call's distinct block texts (a landline's keeps
        its leading 0). input holds the caller's objects (a copy of an
        array); a pandas Series gives the frame its index. Raises ImportError
        without pandas; releases the GIL while it looks up.
        """
    def cities_of_area_code(self, code: str, /) -> list[City]:
        """The cities of an area code, with or without its 0; [] for an unknown one."""
    def cities_named(self, name: str, /) -> list[City]:
        """Every city or province named name, with or without 市, 省 and the like."""
    def cities_of_zip(self, zip: str, /) -> list[City]:
        """The cities of a postal code; [] for an unknown one."""
    def blocks_of(self, city: City, /) -> list[tuple[str, int]]:
        """(carrier, count of blocks) of a city, most first."""
    @property
    def path(self) -> str: ...
    @property
    def data_version(self) -> str: ...
    @property
    def row_count(self) -> int: ...
    @property
    def notice(self) -> str: ...
    @property
    def area_codes_notice(self) -> str: ...
    @property
    def closed(self) -> bool: ...
