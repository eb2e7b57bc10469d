import zorvane

db = zorvane.Database()  # $ZORVANE_DB, else the installed database
print(db.data_version, db.row_count)

r = db.lookup("13800138000")
print(r.status, r.carrier, r.area, r.zip, r.area_code)

r = db.lookup("+86 138-0013-8000", normalize=True)
print(r.status, r.block, r.province, r.city)

try:
    zorvane.Database("no/such/Mobile_DB.dat")
except zorvane.Error as e:
    print("zorvane.Error:", e)
