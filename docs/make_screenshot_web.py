#!/usr/bin/python3
"""Makes docs/web.png: zorvane-serve's page in Debian's headless Chromium
after a lookup and a short list.

    docs/make_screenshot_web.py [BUILD_DIR]      (default: build)

Needs chromium, chromium-driver and python3-selenium (./test.sh installs
them); the service runs on a free loopback port and is stopped at the end.
"""
import os
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
os.environ["ZORVANE_PROGRAM_DIR"] = os.path.join(build, "bin")
sys.path.insert(0, os.path.join(root, "tests", "serve"))
import serve_support  # noqa: E402
import test_web_page  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

with tempfile.TemporaryDirectory() as work:
    service = serve_support.Service(["--db", test_web_page.DATABASE], work)
    driver = test_web_page.browser()
    try:
        driver.set_window_size(820, 1180)
        driver.get("http://127.0.0.1:%d/" % service.port)
        wait = WebDriverWait(driver, 15)
        wait.until(lambda d: d.find_element(By.ID, "list-section").is_displayed())
        driver.find_element(By.ID, "number").send_keys("13800138000" + Keys.ENTER)
        wait.until(lambda d: "北京" in d.find_element(By.ID, "result").text)
        driver.find_element(By.ID, "numbers").send_keys(
            "13912345678\n18612345678\n+86 150-1234-5678\n075523456789\n10086")
        driver.find_element(By.ID, "all-numbers").click()
        driver.find_element(By.ID, "list-query").click()
        wait.until(lambda d: d.find_element(By.ID, "download").is_displayed())
        driver.execute_script("document.activeElement.blur()")
        out = os.path.join(root, "docs", "web.png")
        driver.save_screenshot(out)
        print("wrote", out)
    finally:
        driver.quit()
        service.stop()
