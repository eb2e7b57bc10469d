"""Which carrier issued an eleven-digit Chinese mobile number, and where the
number belongs: the lookup of Zorvane's window as a Python module.

    import zorvane
    db = zorvane.Database()             # $ZORVANE_DB, else the installed database
    r = db.lookup("13800138000")        # r.status == "ok", r.carrier == "中国移动", r.area == "北京"
    columns = db.lookup_many(numbers)   # a dict of lists, for pandas.DataFrame(columns)

Every text is judged exactly as the window judges it pasted into its number
box. A record's place fields are "" unless its status is "ok".
"""
from ._zorvane import Database, Error, Record, __version__

__all__ = ["Database", "Error", "Record", "__version__"]
