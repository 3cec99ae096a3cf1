#!/usr/bin/python3
"""The moderators' page in a real headless Chromium: log in, see the queue, publish one entry
and refuse another, and see the lookups follow.

usage: admin_browser_test.py SNOWY_SERVER"""

import base64
import hashlib
import os
import secrets
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

PNG_1X1 = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def read_line(process, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        line = process.stdout.readline()
        if line:
            return line.decode().strip()
    fail("the server printed nothing")


def multipart(name, picture):
    boundary = secrets.token_hex(20)
    parts = [("name", name.encode()), ("image_name", b"first.png"), ("file", picture),
             ("introduction", "红色的车身".encode()), ("user_name", "王小雪".encode()),
             ("school", "雪山小学".encode()), ("age", "8岁".encode())]
    body = b""
    for part, content in parts:
        kind = b"image/png" if part == "file" else b'text/plain; charset="utf-8"'
        disposition = b'form-data; name="' + part.encode() + b'"'
        if part == "file":
            disposition += b'; filename="file.png"'
        body += (b"\r\n--" + boundary.encode() + b"\r\nContent-Type: " + kind +
                 b"\r\nContent-disposition: " + disposition + b"\r\n\r\n" + content)
    body += b"\r\n--" + boundary.encode() + b"--\r\n"
    return 'multipart/form-data; boundary="%s"' % boundary, body


class Server:
    def __init__(self, url, ca):
        self.url = url
        self.context = ssl.create_default_context(cafile=ca)  # verified, against the dev CA

    def request(self, path, body=None, content_type=None, accept=None):
        request = urllib.request.Request(self.url + path, data=body)
        if content_type:
            request.add_header("Content-Type", content_type)
        if accept:
            request.add_header("Accept", accept)
        try:
            with urllib.request.urlopen(request, context=self.context, timeout=30) as reply:
                return reply.read().decode()
        except urllib.error.HTTPError as error:
            return error.read().decode()

    def upload(self, name):
        content_type, body = multipart(name, PNG_1X1)
        number = self.request("/Train/api/upload.php", body, content_type)
        if not number.isdigit():
            fail("the upload got %r" % number)
        return number

    def lookup(self, number, map_layout=False):
        return self.request("/Train/api/select.php?id=" + number,
                            accept="text/plain; layout=map" if map_layout else None)


def spki_hash(certificate):
    """The base64 SHA-256 of the certificate's public key, which Chromium is told to trust."""
    key = subprocess.run(["openssl", "x509", "-pubkey", "-noout", "-in", certificate],
                         check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                         check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def browser(folder, certificate):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ["--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage",
                     "--user-data-dir=" + os.path.join(folder, "profile"),
                     # The server's own key is the one trusted: no certificate check is skipped.
                     "--ignore-certificate-errors-spki-list=" + spki_hash(certificate)]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def main():
    server_program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="snowy-admin-browser-")
    processes = []
    driver = None
    try:
        # The try-it mode makes the certificates; the contest's own configuration then holds
        # entries for a moderator, with a password of this test.
        dev = subprocess.Popen([server_program, "--dev", os.path.join(folder, "dev")],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        processes.append(dev)
        read_line(dev)
        ca = read_line(dev)[3:]
        dev.send_signal(signal.SIGTERM)
        dev.wait(30)
        password = secrets.token_hex(12)
        hashed = subprocess.run([server_program, "hash-password"], input=password.encode(),
                                check=True, capture_output=True).stdout.decode().strip()
        certificate = os.path.join(folder, "dev", "server-cert.pem")
        config = os.path.join(folder, "server.conf")
        with open(config, "w") as out:
            out.write("certificate = %s\nprivate_key = %s\nlisten = 127.0.0.1:0\n"
                      "database = sqlite:%s\nmoderation = before\nadmin_password_hash = %s\n"
                      "access_log =\n" % (certificate, os.path.join(folder, "dev", "server-key.pem"),
                                          os.path.join(folder, "entries.db"), hashed))
        contest = subprocess.Popen([server_program, "--config", config], stdout=subprocess.PIPE)
        processes.append(contest)
        url = read_line(contest)[4:]
        server = Server(url, ca)
        first = server.upload("第一列车")
        second = server.upload("第二列车")
        if server.lookup(first, True) != "0000000000" or server.lookup("") != "0000000000":
            fail("a pending entry was shown to strangers")

        driver = browser(folder, certificate)
        # A form's answer loads a new page: elements of the old one go stale while it does.
        wait = WebDriverWait(driver, 30, ignored_exceptions=[NoSuchElementException,
                                                             StaleElementReferenceException])
        driver.get(url + "/admin")
        driver.find_element(By.ID, "password").send_keys(password)
        driver.find_element(By.ID, "login").click()
        wait.until(expected_conditions.presence_of_element_located((By.ID, "queue")))
        rows = [row.get_attribute("id") for row in driver.find_elements(By.CSS_SELECTOR, "#queue tr[id]")]
        if rows != ["entry-" + second, "entry-" + first]:
            fail("the queue is not newest first: %r" % rows)
        loaded = driver.execute_script(
            "return Array.from(document.querySelectorAll('#queue img')).every("
            "function(i){return i.complete && i.naturalWidth > 0;});")
        if not loaded:
            fail("the thumbnails did not load")

        driver.find_element(By.ID, "publish-" + first).click()
        wait.until(lambda d: d.find_element(By.CSS_SELECTOR, "#entry-%s .state" % first).text == "published")
        driver.find_element(By.ID, "refuse-" + second).click()
        wait.until(expected_conditions.alert_is_present())
        driver.switch_to.alert.accept()  # the page asks before refusing
        wait.until(lambda d: d.find_element(By.CSS_SELECTOR, "#entry-%s .state" % second).text == "refused")

        fields = server.lookup(first, True).split(",")
        if len(fields) != 3 or not fields[1].startswith("模擬地圖名稱"):
            fail("the published entry is not on the selection screen: %r" % fields)
        if server.lookup("").split(",")[-1] != first:
            fail("the published entry is not picked at random")
        if server.lookup(second) != "0000000000":
            fail("the refused entry is still found")
        print("the moderator published %s and refused %s; the lookups followed" % (first, second))
    finally:
        if driver is not None:
            driver.quit()
        for process in processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(30)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
