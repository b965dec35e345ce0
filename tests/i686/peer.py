#!/usr/bin/env python3
"""The gateway and one MCP server in one small process, for runs of zorv where Node is not at hand
(the i386 guest of scripts/test-i686 has python3 and nothing else). Standard library only.

  peer.py PORT_FILE   listens on 127.0.0.1 on a free port, writes the port to PORT_FILE, serves until
                      killed.

Control plane: POST /quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers answers a binary
ListMCPServersResponse (Connect, unary, application/proto) listing the enabled servers "tools" and
"offline" and one disabled server. "tools" has no url of its own, so zorv reaches it under the
gateway at /mcp/v1/tools; "offline" names a port nothing listens on.

MCP server (streamable HTTP, JSON answers, one session id per initialize): tools "echo", which
answers with its arguments as sorted JSON (every flag type: string, integer, number, boolean, list of
strings), and "fail", which answers a tool error.
"""
import http.server
import json
import socketserver
import sys
import uuid

LIST_PATH = "/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers"
MCP_PATH = "/mcp/v1/tools"


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def field_bytes(number, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    return varint(number << 3 | 2) + varint(len(data)) + data


def field_varint(number, value):
    return varint(number << 3) + varint(value)


def server(name, description, enabled, url=""):
    # MCPServer: name 2, type 3 (REMOTE = 1), enabled 7, url 12, description 14.
    m = field_bytes(2, name) + field_varint(3, 1)
    if enabled:
        m += field_varint(7, 1)
    if url:
        m += field_bytes(12, url)
    if description:
        m += field_bytes(14, description)
    return m


LISTING = b"".join(
    field_bytes(1, s)  # ListMCPServersResponse.mcp_servers
    for s in [
        server("tools", "Sample tools — échantillon\nA second line.", True),
        server("hidden", "A disabled server", False),
        server("offline", "", True, "http://127.0.0.1:1/mcp"),
    ]
)

TOOLS = [
    {
        "name": "echo",
        "description": "Answers with its arguments",
        "inputSchema": {
            "type": "object",
            "properties": {
                "text": {"type": "string", "description": "Some text"},
                "count": {"type": "integer", "description": "A whole number"},
                "ratio": {"type": "number", "description": "A number"},
                "loud": {"type": "boolean", "description": "A switch"},
                "tags": {"type": "array", "items": {"type": "string"}, "description": "Some words"},
            },
            "required": ["text"],
        },
    },
    {
        "name": "fail",
        "description": "Always fails",
        "inputSchema": {"type": "object", "properties": {"why": {"type": "string"}}},
    },
]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type=None, headers=()):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_POST(self):
        body = self.read_body()
        if self.path == LIST_PATH:
            self.answer(200, LISTING, "application/proto")
        elif self.path == MCP_PATH:
            self.mcp(json.loads(body))
        else:
            self.answer(404)

    def do_DELETE(self):
        self.answer(200 if self.path == MCP_PATH else 404)

    def do_GET(self):
        self.answer(405)

    def mcp(self, msg):
        method, rid = msg.get("method"), msg.get("id")
        if rid is None:
            self.answer(202)
            return
        headers = []
        if method == "initialize":
            headers.append(("Mcp-Session-Id", uuid.uuid4().hex))
            result = {
                "protocolVersion": msg["params"]["protocolVersion"],
                "capabilities": {"tools": {}},
                "serverInfo": {"name": "i686-peer", "version": "1.0.0"},
            }
        elif method == "tools/list":
            result = {"tools": TOOLS}
        elif method == "tools/call":
            name, args = msg["params"]["name"], msg["params"].get("arguments", {})
            if name == "echo":
                text = json.dumps(args, sort_keys=True, ensure_ascii=False)
                result = {"content": [{"type": "text", "text": text}]}
            else:
                result = {"content": [{"type": "text", "text": "it failed: " + args.get("why", "")}], "isError": True}
        else:
            reply = {"jsonrpc": "2.0", "id": rid, "error": {"code": -32601, "message": "Method not found"}}
            self.answer(200, json.dumps(reply).encode(), "application/json")
            return
        reply = {"jsonrpc": "2.0", "id": rid, "result": result}
        self.answer(200, json.dumps(reply, ensure_ascii=False).encode("utf-8"), "application/json", headers)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    httpd = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(httpd.server_address[1]))
    import os

    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    httpd.serve_forever()


if __name__ == "__main__":
    main()
