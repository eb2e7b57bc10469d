"""Which carrier issued an eleven-digit Chinese mobile number, and where the
number belongs: the lookup of Zorvane's window as a Python module.

    import zorvane
    db = zorvane.Database()             # $ZORVANE_DB, else the installed database
    r = db.lookup("13800138000")        # r.status == "ok", r.carrier == "中国移动", r.area == "北京"
    columns = db.lookup_many(numbers)   # a dict of lists, for pandas.DataFrame(columns)
    frame = db.lookup_frame(numbers)    # a pandas.DataFrame of Categoricals
    r = db.lookup("075523456789", all_numbers=True)  # r.status == "landline", r.city == "深圳"
    cities = db.cities_named("吉林")     # zorvane.City records: the province's and the city's

Every text is judged exactly as the window judges it pasted into its number
box. A record's place fields are "" unless its status is "ok" (or, with
all_numbers, "landline"). The carrier is the block's original one: since 2019
a number may have moved to another carrier.
"""
from ._zorvane import (
    CannotReadError,
    City,
    Database,
    Error,
    NoSuchFileError,
    NotADatabaseError,
    Record,
    WrongPasswordError,
    __version__,
    version_info,
)

__all__ = [
    "CannotReadError",
    "City",
    "Database",
    "Error",
    "NoSuchFileError",
    "NotADatabaseError",
    "Record",
    "WrongPasswordError",
    "__version__",
    "version_info",
]
