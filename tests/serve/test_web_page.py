#!/usr/bin/python3
"""The web page in a real browser: Debian's Chromium, headless, driven by
chromium-driver through Selenium, against zorvane-serve on 127.0.0.1 with
the real database.

- the window's cases (tests/support/window_cases.tsv, which the windows on
  Linux and Windows answer too), typed or pasted, submitted with Enter or
  the button: the same messages and result texts;
- the list mode with a hundred numbers: its table against zorvane-lookup
  --batch for the same lines, its CSV download byte for byte;
- the page without JavaScript: the plain form, answered by the service;
- no console message at all (a Content-Security-Policy violation, a
  failed request, a script error would show there), in either mode;
- axe-core (pinned, checked against its published digest) finds nothing of
  serious or critical impact.
Every wait is bounded.
"""

import base64
import csv
import hashlib
import io
import json
import os
import random
import shutil
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_support  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.chrome.service import Service as DriverService  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

WAIT = 15
SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CASES = os.path.join(SOURCE_ROOT, "tests", "support", "window_cases.tsv")
GBK_CUT = os.path.join(SOURCE_ROOT, "tests", "support", "gbk_cut.tsv")
DATABASE = os.path.join(serve_support.PROGRAM_DIR, "Source", "Mobile_DB.dat")

# axe-core, a test dependency: the npm registry's tarball of this version,
# checked against the registry's sha512 digest before use.
AXE_VERSION = "4.10.2"
AXE_URL = "https://registry.npmjs.org/axe-core/-/axe-core-%s.tgz" % AXE_VERSION
AXE_SHA512 = ("RE3mdQ7P3FRSe7eqCWoeQ/Z9QXrtniSjp1wUjt5nRC3WIpz5rSCve6o3fsZ2aCpJtrZjSZgjwXAoTO5k4tEI0w==")
AXE_CACHE = os.environ.get("ZORVANE_TEST_CACHE", os.path.join(serve_support.PROGRAM_DIR, "..", "deps"))


def unescape(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out.append({"t": "\t", "r": "\r", "n": "\n"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def window_cases():
    cases = []
    with open(CASES, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = [unescape(x) for x in line.split("\t")]
            if len(fields) == 5:
                how, text, submit, _, result = fields
                title = message = ""
            else:
                how, text, submit, title, message, result = fields
            cases.append((how, text, submit, title, message, result.replace("\r\n", "\n")))
    return cases


def spreadsheet_csv(service_csv):
    """The page's download made from the service's CSV: a leading "'" for
    a cell a spreadsheet would take for a formula, the same quoting, and a
    UTF-8 byte-order mark."""
    out = ["\ufeff"]
    for row in csv.reader(io.StringIO(service_csv.decode("utf-8"), newline="")):
        cells = []
        for field in row:
            if field[:1] in ("=", "+", "-", "@", "\t", "\r"):
                field = "'" + field
            if any(c in field for c in ',"\r\n'):
                field = '"' + field.replace('"', '""') + '"'
            cells.append(field)
        out.append(",".join(cells) + "\r\n")
    return "".join(out).encode("utf-8")


def axe_source():
    """axe.min.js of the pinned version, downloaded once into the cache."""
    import tarfile
    os.makedirs(AXE_CACHE, exist_ok=True)
    tarball = os.path.join(AXE_CACHE, "axe-core-%s.tgz" % AXE_VERSION)
    if not os.path.exists(tarball):
        with urllib.request.urlopen(AXE_URL, timeout=60) as answer:
            data = answer.read()
        with open(tarball + ".partial", "wb") as f:
            f.write(data)
        os.replace(tarball + ".partial", tarball)
    with open(tarball, "rb") as f:
        data = f.read()
    digest = base64.b64encode(hashlib.sha512(data).digest()).decode()
    if digest != AXE_SHA512:
        os.remove(tarball)
        raise AssertionError("axe-core's tarball does not have its published digest")
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return archive.extractfile("package/axe.min.js").read().decode("utf-8")


def browser(javascript=True):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=900,1000",
                     "--disable-dev-shm-usage", "--lang=zh-CN", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update"):
        options.add_argument(argument)
    if not javascript:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=DriverService("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT * 2)
    driver.set_script_timeout(WAIT * 2)
    return driver


def gbk_cut_cases():
    """The engine's table of cuts: (text, room in GBK bytes, kept)."""
    cases = []
    with open(GBK_CUT, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            text, room, kept = line.split("\t")
            cases.append((cut_field(text), int(room), cut_field(kept)))
    return cases


def cut_field(field):
    """\\t, \\\\ and \\uXXXX (one UTF-16 unit) in the table's texts."""
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and field[i + 1:i + 2] == "u":
            out.append(chr(int(field[i + 2:i + 6], 16)))
            i += 6
        elif field[i] == "\\" and i + 1 < len(field):
            out.append({"t": "\t"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(field[i])
            i += 1
    # A pair of \\u units is one character.
    return "".join(out).encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")


def through_gbk(text):
    """As the box holds text: a character GBK lacks becomes "?"."""
    out = []
    for character in text:
        try:
            character.encode("gbk")
            out.append(character)
        except UnicodeEncodeError:
            out.append("?")
    return "".join(out)


class Page(serve_support.ServiceTest):
    """One service and one browser for the cases of a class."""

    javascript = True

    def setUp(self):
        super().setUp()
        if not os.path.exists(DATABASE):
            self.fail("no database at %s" % DATABASE)
        self.service = self.start(["--db", DATABASE])
        self.base = "http://127.0.0.1:%d" % self.service.port
        self.driver = browser(self.javascript)
        self.addCleanup(self.driver.quit)

    def open(self, path="/"):
        self.driver.get(self.base + path)
        if self.javascript:
            # The script has run once the list mode shows.
            self.wait_until(lambda d: d.find_element(By.ID, "list-section").is_displayed(),
                            "the page's script")

    def wait_until(self, condition, what):
        try:
            return WebDriverWait(self.driver, WAIT).until(condition)
        except TimeoutException:
            self.fail("timed out waiting for " + what)

    def text_of(self, element_id):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0]).textContent", element_id)

    def downloaded_csv(self):
        """The bytes of the list mode's CSV, saved by a click on its link."""
        downloads = os.path.join(self.work, "downloads")
        os.makedirs(downloads)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": downloads})
        self.driver.find_element(By.ID, "download").click()
        saved = os.path.join(downloads, "zorvane.csv")
        self.wait_until(lambda d: os.path.exists(saved), "the downloaded CSV")
        with open(saved, "rb") as f:
            return f.read()

    def assert_quiet_console(self):
        """Nothing in the console: no error, no CSP report, no warning."""
        entries = [e for e in self.driver.get_log("browser")]
        self.assertEqual(entries, [])

    def paste(self, text):
        """A paste into the focused box, as the clipboard gives it."""
        self.driver.execute_script(
            "const data = new DataTransfer(); data.setData('text/plain', arguments[0]);"
            "document.activeElement.dispatchEvent(new ClipboardEvent('paste',"
            " {clipboardData: data, bubbles: true, cancelable: true}));", text)


class WithScript(Page):
    def test_answers_the_windows_cases(self):
        self.open()
        box = self.driver.find_element(By.ID, "number")
        for how, text, submit, title, message, result in window_cases():
            with self.subTest(how=how, text=text, submit=submit):
                box.click()
                self.driver.execute_script("document.getElementById('result').textContent = ''")
                if how == "type":
                    if text:
                        box.send_keys(text)
                else:
                    self.paste(text)
                if submit == "enter":
                    box.send_keys(Keys.ENTER)
                else:
                    self.driver.find_element(By.ID, "query").click()
                self.wait_until(lambda d: self.text_of("result") != "", "the answer")
                self.assertEqual(self.text_of("result"), result)
                shown = self.driver.find_element(By.ID, "message").is_displayed()
                self.assertEqual(shown, bool(title))
                if title:
                    self.assertEqual(self.text_of("message-title"), title)
                    self.assertEqual(self.text_of("message-text"), message)
                self.assertEqual(box.get_attribute("value"), "")
                self.assertEqual(self.driver.switch_to.active_element, box)
        self.assert_quiet_console()

    def test_the_box_keeps_what_the_window_keeps(self):
        self.open()
        box = self.driver.find_element(By.ID, "number")
        cases = [
            ("type", "abc-13+8x", "-138"),             # the filter
            ("type", "1380013800012345", "13800138000"),  # 11 bytes
            ("paste", "138001380001", "13800138000"),  # twelve digits, cut
            ("paste", "138\t0013800099", "138\t0013800"),  # a tab is one byte
            ("paste", "１２３４５６", "１２３４５"),    # full-width: two bytes each
            ("paste", "1234手机号码", "1234手机号"),    # never half a character
            ("paste", "138\r\n0013", "138"),           # the first line only
            ("paste", "12😀34", "12?34"),              # GBK lacks it: "?"
        ]
        for how, given, kept in cases:
            with self.subTest(how=how, given=given):
                box.clear()
                box.click()
                if how == "type":
                    box.send_keys(given)
                else:
                    self.paste(given)
                self.assertEqual(box.get_attribute("value"), kept)
        self.assert_quiet_console()

    def test_the_box_cuts_a_paste_as_the_engine_does(self):
        """tests/support/gbk_cut.tsv: the box filled but for the room, the
        text pasted at its end keeps the table's prefix, as the box holds it.
        Texts go to and from the page as UTF-16 units: WebDriver's JSON
        cannot carry a lone surrogate."""
        self.open()
        box = self.driver.find_element(By.ID, "number")
        box.click()

        def units(text):
            data = text.encode("utf-16-le", "surrogatepass")
            return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]

        def paste_after(before, text):
            return self.driver.execute_script(
                "const box = document.getElementById('number'); box.value = arguments[0];"
                "box.setSelectionRange(box.value.length, box.value.length);"
                "const data = new DataTransfer();"
                "data.setData('text/plain', String.fromCharCode(...arguments[1]));"
                "box.dispatchEvent(new ClipboardEvent('paste',"
                " {clipboardData: data, bubbles: true, cancelable: true}));"
                "return Array.from({length: box.value.length}, (_, i) => box.value.charCodeAt(i));",
                before, units(text))
        # Until the page's GBK table has come, a lone surrogate counts as two bytes.
        self.wait_until(lambda d: paste_after("", "\ud83d") == units("?"), "the page's GBK table")
        for text, room, kept in gbk_cut_cases():
            with self.subTest(text=text, room=room):
                before = "0" * (11 - room)
                self.assertEqual(paste_after(before, text), units(before + through_gbk(kept)))
        self.assert_quiet_console()

    def test_list_mode_gives_the_batchs_records_and_csv(self):
        rng = random.Random(20261214)
        known = ["1380013", "1390000", "1300000", "1861234", "1521234", "1891234"]
        lines = []
        for i in range(100):
            kind = i % 5
            if kind in (0, 1):
                lines.append(rng.choice(known) + "%04d" % rng.randrange(10000))
            elif kind == 2:
                lines.append("1%010d" % rng.randrange(10 ** 10))
            elif kind == 3:
                lines.append(rng.choice(["075523456789", "010-12345678", "10086", "95588", "abc",
                                         "23800138000", "1380013800"]))
            else:
                lines.append(" +86 138-0013-%04d" % rng.randrange(10000))
        body = "\n".join(lines)
        self.open()
        area = self.driver.find_element(By.ID, "numbers")
        # The text goes in whole: typing a hundred lines would only be slower.
        self.driver.execute_script("arguments[0].value = arguments[1]", area, body)
        self.driver.find_element(By.ID, "all-numbers").click()
        self.driver.find_element(By.ID, "list-query").click()
        self.wait_until(lambda d: d.find_element(By.ID, "download").is_displayed(), "the CSV")

        expected = list(csv.reader(io.StringIO(serve_support.run_batch(
            DATABASE, body.encode(), fmt="tsv", all_numbers=True).decode()), delimiter="\t"))
        rows = self.driver.execute_script(
            "return [...document.querySelectorAll('#records tbody tr')].map(tr =>"
            " [...tr.cells].map(c => c.title || c.textContent))")
        self.assertEqual(len(rows), len(lines))
        self.assertEqual(rows, [[f.replace("\\t", "\t") for f in r] for r in expected[1:]])
        self.assertEqual(self.text_of("list-status"), "共 %d 条" % len(lines))

        csv_bytes = self.downloaded_csv()
        self.assertEqual(csv_bytes, spreadsheet_csv(serve_support.run_batch(
            DATABASE, body.encode(), fmt="csv", all_numbers=True)))
        self.assert_quiet_console()

    def test_the_download_is_safe_for_spreadsheets_and_one_request(self):
        lines = ["=1+1", "+86 138 0013 8000", "-13800138000", "@SUM(A1)", "\t13800138000",
                 "13800138000", 'a,"b"']
        self.open()
        self.driver.execute_script(
            "window.posts = 0; const fetch0 = window.fetch; window.fetch = (u, o) =>"
            " { if (o && o.method === 'POST') window.posts++; return fetch0(u, o); };"
            "document.getElementById('numbers').value = arguments[0]", "\n".join(lines))
        self.driver.find_element(By.ID, "list-query").click()
        self.wait_until(lambda d: d.find_element(By.ID, "download").is_displayed(), "the CSV")
        self.assertEqual(self.driver.execute_script("return window.posts"), 1)
        self.assertTrue(self.driver.find_element(By.ID, "download-help").is_displayed())
        data = self.downloaded_csv()
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        rows = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))
        inputs = [r[0] for r in rows[1:]]
        self.assertEqual(inputs, ["'=1+1", "'+86 138 0013 8000", "'-13800138000", "'@SUM(A1)",
                                  "'\t13800138000", "13800138000", 'a,"b"'])
        self.assertEqual(data, spreadsheet_csv(serve_support.run_batch(
            DATABASE, "\n".join(lines).encode(), fmt="csv")))
        self.assert_quiet_console()

    def test_one_lookup_at_a_time_as_the_window(self):
        """Enter twice quickly: the window empties the box first, so its
        second lookup finds the box empty: the digit-count message and the
        welcome text come last."""
        self.open()
        cases = {c[1]: c for c in window_cases() if c[0] == "type"}
        empty = cases[""]
        box = self.driver.find_element(By.ID, "number")
        for second in ("enter", "click"):
            with self.subTest(second=second):
                box.send_keys("13800138000")
                # Both submits before the first answer can come.
                self.driver.execute_script(
                    "const form = document.getElementById('single');"
                    "form.requestSubmit();"
                    "if (arguments[0] === 'enter') form.requestSubmit();"
                    "else document.getElementById('query').click();", second)
                self.wait_until(lambda d: self.text_of("result") == empty[5], "the second answer")
                self.assertEqual(self.text_of("message-text"), empty[4])
                self.assertEqual(box.get_attribute("value"), "")
        self.assert_quiet_console()

    def test_every_way_text_enters_goes_through_the_filter(self):
        self.open()
        box = self.driver.find_element(By.ID, "number")

        def compose(text):
            self.driver.execute_cdp_cmd("Input.imeSetComposition",
                                        {"text": text, "selectionStart": len(text),
                                         "selectionEnd": len(text)})
            self.driver.execute_cdp_cmd("Input.insertText", {"text": text})

        def drop(text):
            self.driver.execute_script(
                "const box = arguments[0]; box.focus();"
                "box.setRangeText(arguments[1], box.selectionStart, box.selectionEnd, 'end');"
                "box.dispatchEvent(new InputEvent('input', {inputType: 'insertFromDrop',"
                " data: arguments[1], bubbles: true}))", box, text)

        def autofill(text):
            self.driver.execute_script(
                "const box = arguments[0]; box.value += arguments[1];"
                "box.dispatchEvent(new Event('input', {bubbles: true}))", box, text)

        for way, enter in (("composition", compose), ("drop", drop), ("autofill", autofill)):
            for given, kept in (("手机", "138"), ("ａｂｃ", "138"), ("１３８", "138"),
                                ("😀", "138"), ("-0013", "138-0013"),
                                ("001380001234", "13800138000")):
                with self.subTest(way=way, given=given):
                    self.driver.execute_script(
                        "arguments[0].value = ''; arguments[0].focus()", box)
                    box.send_keys("138")
                    enter(given)
                    self.assertEqual(box.get_attribute("value"), kept)
        # Ctrl+Z takes a paste back, as in the window.
        self.driver.execute_script("arguments[0].value = ''; arguments[0].focus()", box)
        self.paste("1380013")
        self.assertEqual(box.get_attribute("value"), "1380013")
        box.send_keys(Keys.CONTROL, "z")
        self.assertEqual(box.get_attribute("value"), "")
        self.assert_quiet_console()

    def test_errors_are_said_in_chinese_next_to_what_failed_and_keep_the_input(self):
        self.open()
        self.driver.execute_script("document.getElementById('numbers').value = '13800138000'")
        self.stop(self.service)  # the service is gone
        box = self.driver.find_element(By.ID, "number")
        box.send_keys("13800138000" + Keys.ENTER)
        self.wait_until(lambda d: self.text_of("single-error") != "", "the error")
        self.assertEqual(self.text_of("single-error"), "查询失败：无法连接查询服务，请检查网络后重试")
        self.assertEqual(box.get_attribute("value"), "13800138000")
        self.assertEqual(self.text_of("result"), "")
        self.assertEqual(self.driver.find_element(By.ID, "single-error").get_attribute("role"),
                         "alert")
        self.driver.find_element(By.ID, "list-query").click()
        self.wait_until(lambda d: self.text_of("list-error") != "", "the list's error")
        self.assertTrue(self.text_of("list-error").startswith("批量查询失败：无法连接"))
        self.assertEqual(self.driver.execute_script(
            "return document.getElementById('numbers').value"), "13800138000")
        # The failed requests are the browser's own console lines; nothing else.
        entries = [e for e in self.driver.get_log("browser")
                   if "ERR_CONNECTION_REFUSED" not in e["message"]]
        self.assertEqual(entries, [])

    def test_axe_finds_nothing_serious(self):
        source = axe_source()
        self.open("/")
        for state in ("empty", "answered"):
            with self.subTest(state=state):
                if state == "answered":
                    box = self.driver.find_element(By.ID, "number")
                    box.send_keys("13800138000" + Keys.ENTER)
                    self.wait_until(lambda d: "北京" in self.text_of("result"), "the answer")
                self.driver.execute_script(source)
                result = self.driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "axe.run(document).then(r => done(r.violations.map(v =>"
                    " ({id: v.id, impact: v.impact, nodes: v.nodes.map(n => n.target)}))));")
                serious = [v for v in result if v["impact"] in ("serious", "critical")]
                self.assertEqual(serious, [], json.dumps(result, ensure_ascii=False))

    def test_keyboard_only(self):
        self.open()
        # The focus starts in the box, as in the window; Tab reaches the
        # button, ...
        box = self.driver.find_element(By.ID, "number")
        self.assertEqual(self.driver.switch_to.active_element, box)
        box.send_keys(Keys.TAB)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "query")
        box.click()
        box.send_keys("13800138000")
        box.send_keys(Keys.TAB)
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)  # the button
        self.wait_until(lambda d: "北京" in self.text_of("result"), "the answer")
        outline = self.driver.execute_script(
            "return getComputedStyle(document.activeElement).outlineStyle")
        self.assertNotEqual(outline, "none")
        self.assert_quiet_console()


class WithoutScript(Page):
    javascript = False

    def test_the_form_is_answered_by_the_service(self):
        # What the window's filter would keep is typed; without the script
        # nothing filters the box.
        for how, text, submit, title, message, result in window_cases():
            if how != "type" or any(not (c == "-" or c.isdigit()) for c in text):
                continue
            with self.subTest(text=text, submit=submit):
                self.open()
                self.assertFalse(self.driver.find_element(By.ID, "list-section").is_displayed())
                box = self.driver.find_element(By.ID, "number")
                box.send_keys(text)
                if submit == "enter":
                    box.send_keys(Keys.ENTER)
                else:
                    self.driver.find_element(By.ID, "query").click()
                self.wait_until(lambda d: "number=" in d.current_url, "the answered page")
                self.assertEqual(self.text_of("result"), result)
                self.assertEqual(self.driver.find_element(By.ID, "message").is_displayed(),
                                 bool(title))
                if title:
                    self.assertEqual(self.text_of("message-text"), message)
        self.assert_quiet_console()


if __name__ == "__main__":
    for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not shutil.which(tool):
            sys.exit("no %s (chromium, chromium-driver)" % tool)
    unittest.main()
