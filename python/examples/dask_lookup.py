import dask.dataframe as dd
import pandas as pd

import zorvane

db = zorvane.Database()
COLUMNS = ["status", "carrier", "province", "city"]


def locate(part: pd.DataFrame) -> pd.DataFrame:
    # Runs once per partition; lookup_frame releases the GIL, so the
    # partitions are looked up side by side on Dask's threads. Its frame has
    # the partition's index, and the same categories for every partition.
    return part.join(db.lookup_frame(part["number"])[COLUMNS])


numbers = pd.DataFrame({"number": [str(n) for n in range(13000000000, 20000000000, 43750001)]})
pd.set_option("display.unicode.east_asian_width", True)
frame = dd.from_pandas(numbers, npartitions=4)
located = frame.map_partitions(locate, meta=locate(numbers.iloc[:0])).compute()
print(located.groupby(["status", "carrier"], observed=True).size().to_string())
