import pandas as pd

import zorvane

db = zorvane.Database()
numbers = ["13800138000", "+86 138-0013-8000", "15300001234", "10000000000", "2380013800"]

df = db.lookup_frame(numbers, normalize=True)
pd.set_option("display.unicode.east_asian_width", True)  # align Chinese text
print(df[["input", "status", "carrier", "province", "city"]].to_string(index=False))
# observed=True: the categories are every carrier of the database.
print(df[df.status == "ok"].groupby("carrier", observed=True).size().to_string())
