// zorv over HTTPS: the built program against the development gateway behind a TLS front on
// 127.0.0.1, with certificate verification on. The certificates come from a CA this test makes with
// the openssl program; zorv trusts it only inside a private mount namespace in which the CA stands
// in for the system's store at /etc/ssl/certs — the very files zorv's libcurl reads in production.
//
//   ZORV_BINARY=build/zorv node --test tests/https/https.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import http2 from 'node:http2';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import tls from 'node:tls';
import { parseConfig } from '../../devgateway/lib/config.mjs';
import { createGateway } from '../../devgateway/lib/gateway.mjs';

const zorv = process.env.ZORV_BINARY;
if (!zorv) throw new Error('set ZORV_BINARY to the zorv program under test');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorv-https-'));
const certs = path.join(dir, 'certs'); // mounted over /etc/ssl/certs for zorv
fs.mkdirSync(certs);

// A CA, and a server certificate it signs for 127.0.0.1 only.
function makeCertificates() {
  const ssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe' });
  ssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-subj', '/CN=zorv test CA', '-keyout', 'ca.key', '-out', 'ca.pem',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  ssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-subj', '/CN=127.0.0.1',
    '-keyout', 'server.key', '-out', 'server.csr');
  fs.writeFileSync(path.join(dir, 'server.ext'),
    'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n');
  ssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2',
    '-extfile', 'server.ext', '-out', 'server.pem');
  fs.copyFileSync(path.join(dir, 'ca.pem'), path.join(certs, 'ca-certificates.crt'));
  return { key: fs.readFileSync(path.join(dir, 'server.key')), cert: fs.readFileSync(path.join(dir, 'server.pem')) };
}

const config = {
  servers: [
    { name: 'kit', description: 'Schema shapes.', serve: { tools: 'static', definitions: [
      { name: 'echo', description: 'Echo the arguments.', inputSchema: { type: 'object',
        properties: { message: { type: 'string' }, count: { type: 'integer' } } } }] } },
    { name: 'stream', serve: { tools: 'static', session: 'stateless', response: 'sse', definitions: [
      { name: 'hello', description: 'Say hello.' }] } },
  ],
};

let gateway; // plain HTTP on 127.0.0.1
let gatewayPort;
const fronts = {}; // protocol -> { url, server, seen: [] }

// HTTP/1.1 over TLS: the decrypted bytes go to the gateway unchanged.
function tlsFront(creds) {
  const seen = [];
  const server = tls.createServer({ ...creds, ALPNProtocols: ['http/1.1'] }, (socket) => {
    seen.push(socket.alpnProtocol || 'none');
    const upstream = net.connect(gatewayPort, '127.0.0.1');
    socket.pipe(upstream).pipe(socket);
    const end = () => { socket.destroy(); upstream.destroy(); };
    socket.on('error', end);
    upstream.on('error', end);
  });
  return { server, seen };
}

// HTTP/2 over TLS (h2 only, chosen by ALPN): each stream becomes an HTTP/1.1 request to the gateway.
function h2Front(creds) {
  const seen = [];
  const hopByHop = new Set(['connection', 'keep-alive', 'transfer-encoding', 'upgrade', 'proxy-connection']);
  const server = http2.createSecureServer({ ...creds, allowHTTP1: false });
  server.on('stream', (stream, headers) => {
    seen.push(stream.session.alpnProtocol);
    const out = {};
    for (const [k, v] of Object.entries(headers)) if (!k.startsWith(':')) out[k] = v;
    out.host = headers[':authority'];
    const req = http.request({ host: '127.0.0.1', port: gatewayPort, method: headers[':method'],
      path: headers[':path'], headers: out }, (res) => {
      const back = { ':status': res.statusCode };
      for (const [k, v] of Object.entries(res.headers)) if (!hopByHop.has(k)) back[k] = v;
      stream.respond(back);
      res.pipe(stream);
    });
    req.on('error', () => stream.close(http2.constants.NGHTTP2_INTERNAL_ERROR));
    stream.on('error', () => req.destroy());
    stream.pipe(req);
  });
  return { server, seen };
}

async function listen(server) {
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return server.address().port;
}

// Whether this machine lets us give zorv a private view of /etc/ssl/certs.
function unshareWorks() {
  try {
    execFileSync('unshare', ['--map-root-user', '--mount', 'sh', '-c',
      'mount --bind "$0" /etc/ssl/certs && cmp -s "$0/ca-certificates.crt" /etc/ssl/certs/ca-certificates.crt', certs],
    { stdio: 'pipe' });
    return true;
  } catch {
    return false;
  }
}
let canMount = false;

// Runs zorv with TALU_ENDPOINT set and no proxy or token; with `trustTestCa` the test CA is the
// system's whole CA store for this run.
function run(args, endpoint, { trustTestCa = true, extraEnv = {} } = {}) {
  const env = { ...process.env, TALU_ENDPOINT: endpoint, ...extraEnv };
  for (const v of ['TALU_TOKEN', 'HTTP_PROXY', 'http_proxy', 'HTTPS_PROXY', 'https_proxy', 'ALL_PROXY', 'all_proxy',
    'NO_PROXY', 'no_proxy']) delete env[v];
  const [file, argv] = trustTestCa
    ? ['unshare', ['--map-root-user', '--mount', 'sh', '-c',
      'mount --bind "$0" /etc/ssl/certs && exec "$@"', certs, zorv, ...args]]
    : [zorv, args];
  return new Promise((resolve) => {
    execFile(file, argv, { env, timeout: 60_000 }, (err, stdout, stderr) => {
      resolve({ status: err ? (err.code ?? -1) : 0, stdout, stderr });
    });
  });
}

before(async () => {
  const creds = makeCertificates();
  canMount = unshareWorks();
  gateway = await createGateway(parseConfig(config, { baseDir: dir }));
  gatewayPort = new URL(await gateway.listen(0)).port;
  for (const [name, make] of [['http/1.1', tlsFront], ['h2', h2Front], ['tls1.2', (c) => tlsFront({ ...c,
    maxVersion: 'TLSv1.2' })]]) {
    const front = make(creds);
    front.url = `https://127.0.0.1:${await listen(front.server)}`;
    fronts[name] = front;
  }
});

after(async () => {
  for (const f of Object.values(fronts)) {
    f.server.close();
    if (f.server.closeAllConnections) f.server.closeAllConnections();
  }
  if (gateway) await gateway.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

const plain = () => `http://127.0.0.1:${gatewayPort}`;

for (const protocol of ['http/1.1', 'h2']) {
  test(`over HTTPS (${protocol}) the listing and tool calls read as over plain HTTP`, async (t) => {
    if (!canMount) return t.skip('unshare cannot mount /etc/ssl/certs here');
    const front = fronts[protocol];
    front.seen.length = 0;
    for (const args of [['--help'], ['kit', 'echo', '--message', 'hi', '--count', '3'], ['stream', 'hello']]) {
      const want = await run(args, plain(), { trustTestCa: false });
      const got = await run(args, front.url);
      assert.equal(want.status, 0, want.stderr);
      assert.deepEqual(got, want, `zorv ${args.join(' ')}`);
    }
    // Every exchange went through the front, negotiated as intended.
    assert.ok(front.seen.length >= 3, `${front.seen.length} exchanges`);
    assert.deepEqual([...new Set(front.seen)], [protocol]);
  });
}

test('a certificate from an unknown authority or for another host is refused', async (t) => {
  if (!canMount) return t.skip('unshare cannot mount /etc/ssl/certs here');
  const port = new URL(fronts['http/1.1'].url).port;
  const cases = [
    // The test CA is not among the system's authorities.
    { endpoint: `https://127.0.0.1:${port}`, trustTestCa: false,
      stderr: `error: could not reach gateway at https://127.0.0.1:${port}: listing MCP servers: unavailable: ` +
        'tls: failed to verify certificate: SSL certificate problem: unable to get local issuer certificate\n' },
    // Trusted, but issued for 127.0.0.1 only.
    { endpoint: `https://localhost:${port}`, trustTestCa: true,
      stderr: `error: could not reach gateway at https://localhost:${port}: listing MCP servers: unavailable: ` +
        "tls: failed to verify certificate: SSL: no alternative certificate subject name matches target host name 'localhost'\n" },
  ];
  for (const c of cases) {
    const got = await run(['--help'], c.endpoint, { trustTestCa: c.trustTestCa });
    assert.deepEqual(got, { status: 1, stdout: '', stderr: c.stderr }, c.endpoint);
  }
});

test("the system's OpenSSL settings govern every TLS connection", async (t) => {
  if (!canMount) return t.skip('unshare cannot mount /etc/ssl/certs here');
  // OpenSSL's configuration (here through OPENSSL_CONF) is in force for the first TLS connection
  // as for any other: a front that speaks at most TLS 1.2 is refused once TLS 1.3 is the minimum.
  const conf = path.join(dir, 'tls13-only.cnf');
  fs.writeFileSync(conf, ['openssl_conf = openssl_init', '[openssl_init]', 'ssl_conf = ssl_sect', '[ssl_sect]',
    'system_default = system_default_sect', '[system_default_sect]', 'MinProtocol = TLSv1.3', ''].join('\n'));
  const endpoint = fronts['tls1.2'].url;
  const allowed = await run(['--help'], endpoint);
  assert.equal(allowed.status, 0, allowed.stderr);
  const refused = await run(['--help'], endpoint, { extraEnv: { OPENSSL_CONF: conf } });
  assert.equal(refused.status, 1);
  assert.equal(refused.stdout, '');
  assert.match(refused.stderr, new RegExp(`^error: could not reach gateway at ${endpoint}: listing MCP servers: ` +
    'unavailable: .*protocol version'));
});
