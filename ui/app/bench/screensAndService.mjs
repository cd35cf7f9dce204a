// What the Chromium benchmarks of the main layout share: the built screens served the way the host
// serves them, and a fresh local service with its demo user and sample data.
import { spawn } from 'node:child_process';
import { readFile } from 'node:fs';
import { createServer } from 'node:http';
import { createInterface } from 'node:readline';
import { extname, join, resolve, sep } from 'node:path';

// The built screens, served the way the host serves them: a file by its path, else the main page.
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.woff2': 'font/woff2', '.webp': 'image/webp', '.svg': 'image/svg+xml', '.png': 'image/png' };
export function serve(folder) {
  const root = resolve(folder);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    let file = resolve(root, `.${path}`);
    if (!file.startsWith(root + sep) || extname(path) === '') file = join(root, 'index.html');
    readFile(file, (error, body) => {
      if (error) return response.writeHead(404).end();
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    });
  });
  return new Promise((started) => server.listen(0, '127.0.0.1', () => started(server)));
}

export function startService(dataDir, siteUrl) {
  const child = spawn(process.env.NEUGEUT_SERVICE_BIN,
    ['--port', '0', '--data-dir', dataDir, '--seed-demo', '--sample-data', '--site-url', siteUrl],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((started, failed) => {
    let demo = null;
    createInterface({ input: child.stdout }).on('line', (line) => {
      const account = /^demo-account email=(\S+) password=(\S+)$/.exec(line);
      if (account) demo = { email: account[1], password: account[2] };
      const listening = /^listening on (http:\/\/\S+)$/.exec(line);
      if (listening) started({ child, url: listening[1], demo });
    });
    child.once('exit', (code) => failed(new Error(`the service ended with ${code}`)));
  });
}
