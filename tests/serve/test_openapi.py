"""zorvane-serve's OpenAPI description (GET /v1/openapi.json) held against
the service itself: a valid OpenAPI 3.1 document whose schemas are valid
JSON Schema 2020-12 and whose examples fit them; the paths it describes
are the ones the service answers; and real answers, of every kind and
error, fit what it says of their path, method and status code.

Needs Debian's python3-jsonschema (4.10 has RefResolver; later ones the
referencing registry).
"""

import http.client
import io
import json
import re
import time
import unittest
import urllib.parse

import jsonschema

from serve_support import ServiceTest

# A TSV table for zorvane-db: a found block, a municipality, the area
# code 0755 (for a landline and the cities).
TABLE = (
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1380013\t北京\t北京\t100000\t010\t移动\n"
    "1861234\t上海\t上海\t200000\t021\t电信\n"
    "1999998\t广东\t深圳\t518000\t0755\t广电\n"
)

DOC_URI = "urn:zorvane-serve:openapi"
METHODS = ("get", "put", "post", "delete", "options", "head", "patch", "trace")


def escape(part):
    return str(part).replace("~", "~0").replace("/", "~1")


class Description:
    """The document, its JSON pointers, and validation against its schemas
    with their $refs resolved inside it."""

    def __init__(self, document):
        self.doc = document

    def at(self, pointer):
        node = self.doc
        for part in pointer.lstrip("#").split("/")[1:]:
            part = part.replace("~1", "/").replace("~0", "~")
            node = node[int(part)] if isinstance(node, list) else node[part]
        return node

    def follow(self, pointer):
        """The pointer of the object a Reference Object leads to (the
        object itself when it is none)."""
        for _ in range(10):
            node = self.at(pointer)
            if not (isinstance(node, dict) and "$ref" in node):
                return pointer
            pointer = node["$ref"]
        raise AssertionError("a $ref loop at " + pointer)

    def validate(self, instance, schema_pointer):
        """Raises jsonschema.ValidationError unless the instance fits the
        schema at the pointer."""
        wrapper = {"$ref": DOC_URI + schema_pointer}
        try:
            from referencing import Registry
            from referencing.jsonschema import DRAFT202012
        except ImportError:
            resolver = jsonschema.RefResolver(DOC_URI, self.doc, store={DOC_URI: self.doc})
            validator = jsonschema.Draft202012Validator(wrapper, resolver=resolver)
        else:
            registry = Registry().with_resource(DOC_URI, DRAFT202012.create_resource(self.doc))
            validator = jsonschema.Draft202012Validator(wrapper, registry=registry)
        validator.validate(instance)

    def schemas(self):
        """The pointer of every schema the document holds outside another
        schema: components.schemas, and those of parameters, headers and
        media types wherever they are."""
        found = ["#/components/schemas/" + escape(name)
                 for name in self.doc["components"]["schemas"]]

        def walk(node, pointer):
            if isinstance(node, dict):
                for key, value in node.items():
                    if key == "schema":
                        found.append(pointer + "/schema")
                    elif not (pointer == "#/components" and key == "schemas"):
                        walk(value, pointer + "/" + escape(key))
            elif isinstance(node, list):
                for i, value in enumerate(node):
                    walk(value, "%s/%d" % (pointer, i))

        walk(self.doc, "#")
        return found

    def examples(self):
        """(schema pointer, example, where) for every example of a
        parameter or media type that has a schema."""
        found = []

        def walk(node, pointer):
            if isinstance(node, dict):
                if "schema" in node:
                    if "example" in node:
                        found.append((pointer + "/schema", node["example"], pointer))
                    for name, example in node.get("examples", {}).items():
                        target = self.at(self.follow(pointer + "/examples/" + escape(name)))
                        found.append((pointer + "/schema", target["value"], pointer + "/" + name))
                for key, value in node.items():
                    if key not in ("schema", "example", "examples"):
                        walk(value, pointer + "/" + escape(key))
            elif isinstance(node, list):
                for i, value in enumerate(node):
                    walk(value, "%s/%d" % (pointer, i))

        walk(self.doc, "#")
        return found

    def methods(self, path):
        return {m.upper() for m in self.doc["paths"].get(path, {}) if m in METHODS}

    def response(self, path, method, status):
        """The pointer of the Response Object for an answer: the
        operation's, or for a path or method not described, the shared one
        the description names for it."""
        item = self.doc["paths"].get(path) if path else None
        if item is None:
            # No path, or one not described: a request that could not be
            # read, or whose target is not a path; or one nothing answers.
            shared = {400: "BadRequest", 404: "NotFound"}
            assert status in shared, (path, status)
            return self.follow("#/components/responses/" + shared[status])
        operation = item.get(method.lower())
        if operation is None:
            shared = {405: "MethodNotAllowed", 501: "NotImplemented"}
            assert status in shared, (path, method, status)
            return self.follow("#/components/responses/" + shared[status])
        responses = operation["responses"]
        assert str(status) in responses, "%s %s: %d is not described" % (method, path, status)
        return self.follow("#/paths/%s/%s/responses/%d" % (escape(path), method.lower(), status))


def parse_raw(answer):
    """(status, headers, body) of an answer's bytes as they came."""

    class Bytes:
        def makefile(self, _mode):
            return io.BytesIO(answer)

    response = http.client.HTTPResponse(Bytes())
    response.begin()
    return response.status, response.headers, response.read()


def fetch_description(service):
    status, headers, body = service.request("GET", "/v1/openapi.json")
    assert status == 200, body[:200]
    assert headers["Content-Type"] == "application/json", headers["Content-Type"]
    return Description(json.loads(body))


PADDED = "/v1/lookup?number=" + "1" * 9000
DEEP = {"X-Big": "x" * 20000}
TEXT = {"Content-Type": "text/plain"}
LINES = ("13800138000\n19999999999\n2380013800\n23800138000\n075523456789\n110\n10086\n"
         "1\u20282\n").encode() + b"\xff\n"

# Requests to a service with data: method, target, body, headers, the
# status, and for a single lookup the record's status. A raw request is
# its bytes (for what http.client would not send).
WITH_DATA = [
    ("GET", "/v1/lookup?number=13800138000", None, {}, 200, "ok"),
    ("GET", "/v1/lookup?number=19999999999", None, {}, 200, "not_found"),
    ("GET", "/v1/lookup?number=2380013800", None, {}, 200, "bad_length"),
    ("GET", "/v1/lookup?number=23800138000", None, {}, 200, "bad_prefix"),
    ("GET", "/v1/lookup?number=%2B86+138+0013+8000&normalize=1", None, {}, 200, "ok"),
    ("GET", "/v1/lookup?number=13800138000&all_numbers=1", None, {}, 200, "ok"),
    ("GET", "/v1/lookup?number=0755-23456789&normalize&all_numbers=1", None, {}, 200,
     "landline"),
    ("GET", "/v1/lookup?all_numbers=yes&number=110", None, {}, 200, "service"),
    ("GET", "/v1/lookup?number=abc&all_numbers=true", None, {}, 200, "bad_length"),
    ("GET", "/v1/lookup?number=", None, {}, 200, "bad_length"),
    ("HEAD", "/v1/lookup?number=13800138000", None, {}, 200, None),
    ("GET", "http://example.invalid/v1/lookup?number=18612340000", None,
     {"Host": "127.0.0.1"}, 200, "ok"),
    ("POST", "/v1/lookup?all_numbers=1", LINES, TEXT, 200, None),
    ("POST", "/v1/lookup", LINES, {}, 200, None),
    ("POST", "/v1/lookup", b'["13800138000", "", "\\u0031\\u0031\\u0030"]',
     {"Content-Type": "application/json; charset=utf-8"}, 200, None),
    ("POST", "/v1/lookup?normalize=1", LINES, dict(TEXT, Accept="text/csv"), 200, None),
    ("POST", "/v1/lookup", LINES, dict(TEXT, Accept="text/tab-separated-values"), 200, None),
    ("POST", "/v1/lookup", LINES * 400, TEXT, 200, None),  # streamed in chunks
    ("GET", "/v1/cities?area_code=0755", None, {}, 200, None),
    ("GET", "/v1/cities?name=%E6%B7%B1%E5%9C%B3", None, {}, 200, None),
    ("GET", "/v1/cities?zip=518000", None, {}, 200, None),
    ("GET", "/v1/cities?area_code=0999", None, {}, 200, None),
    ("GET", "/v1/info", None, {}, 200, None),
    ("GET", "/healthz", None, {}, 200, None),
    ("GET", "/metrics", None, {}, 200, None),
    ("GET", "/v1/openapi.json", None, {}, 200, None),
    ("GET", "/", None, {}, 200, None),
    ("GET", "/?number=13800138000", None, {}, 200, None),
    ("GET", "/static/page.js", None, {}, 200, None),
    ("GET", "/static/page.css", None, {}, 200, None),
    ("GET", "/static/gbk.bin", None, {}, 200, None),
    # The errors.
    ("GET", "/?numbr=1", None, {}, 400, None),
    ("GET", "/v1/lookup", None, {}, 400, None),
    ("HEAD", "/v1/lookup", None, {}, 400, None),
    ("GET", "/v1/lookup?number=1&number=2", None, {}, 400, None),
    ("GET", "/v1/lookup?number=1&normalize=maybe", None, {}, 400, None),
    ("GET", "/v1/lookup?number=%zz", None, {}, 400, None),
    ("GET", "/v1/cities", None, {}, 400, None),
    ("GET", "/v1/cities?area_code=0755&zip=518000", None, {}, 400, None),
    ("POST", "/v1/lookup", b"13800138000", {"Content-Type": "application/x-www-form-urlencoded"},
     400, None),
    ("POST", "/v1/lookup", b"13800138000", {"Content-Type": "text/plain; charset=gbk"}, 400, None),
    ("POST", "/v1/lookup", b'["1", 2]', {"Content-Type": "application/json"}, 400, None),
    ("POST", "/v1/lookup?number=1", b"", TEXT, 400, None),
    ("GET", "/nowhere", None, {}, 404, None),
    ("GET", "/static/", None, {}, 404, None),
    ("DELETE", "/v1/lookup", None, {}, 405, None),
    ("POST", "/healthz", b"", {}, 405, None),
    ("OPTIONS", "/", None, {}, 405, None),
    ("PUT", "/static/page.js", b"1", {}, 405, None),
    ("GET", PADDED, None, {}, 414, None),
    ("GET", "/healthz", None, DEEP, 431, None),
    (b"NOT HTTP\r\n\r\n", None, 400),
    (b"GET * HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", None, 400),
    (b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip\r\n\r\n", "/v1/lookup", 400),
    (b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
     b"Transfer-Encoding: chunked\r\n\r\n4\r\n110\n\r\nzz\r\n", "/v1/lookup", 400),
    (b"POST /v1/lookup HTTP/1.0\r\nContent-Type: text/plain\r\n\r\n110\n", "/v1/lookup", 411),
    (b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Length: 70000\r\n\r\n", "/v1/lookup", 413),
    (b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
     "/v1/lookup", 501),
    (b"BREW /v1/lookup HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", "/v1/lookup", 501),
]

# Requests to a service without data.
WITHOUT_DATA = [
    ("GET", "/healthz", None, {}, 503, None),
    ("GET", "/v1/info", None, {}, 503, None),
    ("GET", "/v1/lookup?number=13800138000", None, {}, 503, None),
    ("HEAD", "/v1/lookup?number=13800138000", None, {}, 503, None),
    ("POST", "/v1/lookup", b"13800138000\n", TEXT, 503, None),
    ("GET", "/v1/cities?zip=518000", None, {}, 503, None),
    ("GET", "/v1/cities?zip=518000&zip=1", None, {}, 400, None),
    ("GET", "/?number=13800138000", None, {}, 503, None),
    ("GET", "/", None, {}, 200, None),
    ("GET", "/metrics", None, {}, 200, None),
    ("GET", "/v1/openapi.json", None, {}, 200, None),
    # A header that stops coming: 408 once --read-timeout (1 s) passes.
    (b"GET /healthz HTTP/1.1\r\nHost: localhost\r\n", "/healthz", 408),
]


class OpenApi(ServiceTest):
    def setUp(self):
        super().setUp()
        # The path in /v1/info, so that its optional field is checked too.
        self.service = self.start(["--db", self.db(TABLE), "--threads", "2",
                                   "--max-body", "65536", "--info-shows-path"])
        self.description = fetch_description(self.service)

    def test_the_document_is_openapi_3_1_with_valid_schemas_and_fitting_examples(self):
        doc = self.description.doc
        self.assertRegex(doc["openapi"], r"^3\.1\.\d+$")
        self.assertEqual(doc["jsonSchemaDialect"], "https://json-schema.org/draft/2020-12/schema")
        for key in ("title", "version"):
            self.assertTrue(doc["info"][key])
        for name in ("Record", "Error", "Info", "Health", "Cities"):
            self.assertIn(name, doc["components"]["schemas"])
        schemas = self.description.schemas()
        # Those of components, parameters, bodies and headers are all found.
        for pointer in ("#/components/schemas/Record", "#/components/parameters/Number/schema",
                        "#/paths/~1v1~1lookup/post/requestBody/content/application~1json/schema",
                        "#/paths/~1v1~1cities/get/parameters/1/schema",
                        "#/components/headers/Allow/schema"):
            self.assertIn(pointer, schemas)
        for pointer in schemas:
            with self.subTest(schema=pointer):
                jsonschema.Draft202012Validator.check_schema(self.description.at(pointer))
        # Every $ref leads somewhere in the document.
        refs = re.findall(r'"\$ref": "(#[^"]*)"', json.dumps(doc))
        for ref in set(refs):
            with self.subTest(ref=ref):
                self.description.at(ref)
        examples = self.description.examples()
        # Every JSON answer described has its examples.
        for schema_pointer in schemas:
            # (The description's own answer is this document.)
            if ("/content/application~1json/" in schema_pointer and "/responses/" in schema_pointer
                    and not schema_pointer.startswith("#/paths/~1v1~1openapi.json/")):
                media = schema_pointer[:-len("/schema")]
                with self.subTest(examples_of=media):
                    self.assertTrue(any(where.startswith(media) for _, _, where in examples))
        for schema, example, where in examples:
            with self.subTest(example=where):
                self.description.validate(example, schema)
        # A record against its status: the schema is strict enough to see it.
        bad = {"input": "1", "status": "ok", "block": "1", "carrier": None, "area": None,
               "province": None, "city": None, "zip": None, "area_code": None}
        with self.assertRaises(jsonschema.ValidationError):
            self.description.validate(bad, "#/components/schemas/Record")

    def test_the_paths_described_are_the_paths_the_service_answers(self):
        service = self.service
        # The paths as the service names them: in its 404, in its page and
        # in the page's script.
        _, _, body = service.request("GET", "/nowhere")
        routes = set(re.findall(r"(/[\w/.]*)", json.loads(body)["error"]))
        _, _, page = service.request("GET", "/")
        links = re.findall(r'(?:src|href)="(/[^"?#]*)', page.decode())
        self.assertIn("/static/page.js", links)
        _, _, script = service.request("GET", "/static/page.js")
        fetched = re.findall(r"fetch\('(/[^'?]*)", script.decode())
        self.assertIn("/static/gbk.bin", fetched)
        routes |= set(links) | set(fetched)
        described = set(self.description.doc["paths"])
        self.assertEqual(described, routes)
        for path in sorted(described):
            methods = self.description.methods(path)
            for method in sorted(methods):
                with self.subTest(path=path, method=method):
                    status, _, _ = service.request(method, path, b"" if method == "POST" else None,
                                                   TEXT if method == "POST" else {})
                    self.assertNotIn(status, (404, 405, 501))
            # Any other method: 405, and Allow names what is described
            # (HEAD being answered wherever GET is).
            with self.subTest(path=path, method="DELETE"):
                status, headers, _ = service.request("DELETE", path)
                self.assertEqual(status, 405)
                allowed = methods | ({"HEAD"} if "GET" in methods else set())
                self.assertEqual(set(headers["Allow"].split(", ")), allowed)

    def check_answer(self, method, target, status, headers, body):
        """The answer fits the Response Object the description has for it:
        its media type, its body's schema, and its required headers."""
        path = urllib.parse.urlsplit(target).path if target else None
        pointer = self.description.response(path, method, status)
        response = self.description.at(pointer)
        for name in response.get("headers", {}):
            header_pointer = self.description.follow(
                "%s/headers/%s" % (pointer, escape(name)))
            header = self.description.at(header_pointer)
            if header.get("required"):
                self.assertIn(name, headers)
            if name in headers:
                self.description.validate(headers[name], header_pointer + "/schema")
        if method == "HEAD" or "content" not in response:
            self.assertEqual(body, b"")
            return
        media_type = headers["Content-Type"].split(";")[0].strip().lower()
        self.assertIn(media_type, response["content"])
        if "schema" not in response["content"][media_type]:
            return
        text = body.decode("utf-8")
        if media_type == "application/json":
            instance = json.loads(text)
        elif media_type == "application/x-ndjson":
            # Split at LF only: a record may hold U+2028 as it is.
            self.assertTrue(text == "" or text.endswith("\n"))
            instance = [json.loads(line) for line in text.split("\n")[:-1]]
        else:
            instance = text
        self.description.validate(
            instance, "%s/content/%s/schema" % (pointer, escape(media_type)))
        return instance

    def run_cases(self, service, cases):
        for case in cases:
            if isinstance(case[0], bytes):
                raw, target, expected = case
                method = raw.split(b" ", 1)[0].decode() if target else None
                with self.subTest(raw=raw[:50]):
                    answer, _ = service.raw(raw, timeout=10)
                    status, headers, body = parse_raw(answer)
                    self.assertEqual(status, expected, answer[:300])
                    self.check_answer(method, target, status, headers, body)
                continue
            method, target, body, headers, expected, record_status = case
            with self.subTest(method=method, target=target[:60], headers=str(headers)[:60]):
                status, answer_headers, answer = service.request(method, target, body, headers)
                self.assertEqual(status, expected, answer[:300])
                instance = self.check_answer(method, target, status, answer_headers, answer)
                if record_status:
                    self.assertEqual(instance["status"], record_status)

    def test_real_answers_fit_the_description(self):
        self.run_cases(self.service, WITH_DATA)
        empty = self.start(["--db", self.work + "/missing.dat", "--read-timeout", "1"])
        started = time.monotonic()
        self.run_cases(empty, WITHOUT_DATA)
        self.assertLess(time.monotonic() - started, 60)


if __name__ == "__main__":
    unittest.main()
