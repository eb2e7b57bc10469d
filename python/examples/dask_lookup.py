import dask.dataframe as dd
import pandas as pd

import zorvane

db = zorvane.Database()
COLUMNS = ["status", "carrier", "province", "city"]


def locate(part: pd.DataFrame) -> pd.DataFrame:
    # Runs once per partition; lookup_many releases the GIL, so the
    # partitions are looked up side by side on Dask's threads.
    found = db.lookup_many(part["number"])
    return part.assign(**{c: found[c] for c in COLUMNS})


numbers = pd.DataFrame({"number": [str(n) for n in range(13000000000, 20000000000, 43750001)]})
pd.set_option("display.unicode.east_asian_width", True)
frame = dd.from_pandas(numbers, npartitions=4)
meta = numbers.assign(**{c: pd.Series(dtype=object) for c in COLUMNS})
located = frame.map_partitions(locate, meta=meta).compute()
print(located.groupby(["status", "carrier"]).size().to_string())
