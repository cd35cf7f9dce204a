import { mkdtempSync, readFile, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

// Servers for browser tests. Each test file starts its own and closes it afterwards, so test files never
// depend on a server someone left running. A server takes the port the system gives it and keeps it: a
// port found free, let go and taken again later could be taken by another test in between.

export interface RunningServer {
  url: string;
  port: number;
  close(): Promise<void>;
}

const repo = fileURLToPath(new URL('../../../', import.meta.url));

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

/**
 * Serves a built folder on loopback, as the screens' host serves them: a file by its path, and the main
 * page for any other address without an extension (the consent page's /oauth/consent among them). The
 * files are read at each request, so the folder may be built after the server has started.
 */
export function serveFolder(folder: string, cleanup: () => void = () => undefined): Promise<RunningServer> {
  const root = resolve(folder);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    let file = resolve(root, `.${path.endsWith('/') ? `${path}index.html` : path}`);
    if (file !== root && !file.startsWith(root + sep)) file = join(root, 'index.html');
    const send = (target: string, fallback: boolean) =>
      readFile(target, (error, body) => {
        if (error && fallback) return send(join(root, 'index.html'), false);
        if (error) {
          response.writeHead(404).end();
          return;
        }
        response.writeHead(200, { 'Content-Type': TYPES[extname(target)] ?? 'application/octet-stream' });
        response.end(request.method === 'HEAD' ? undefined : body);
      });
    send(file, extname(path) === '');
  });
  return new Promise((started, failed) => {
    server.once('error', failed);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as AddressInfo;
      started({
        url: `http://127.0.0.1:${port}/`,
        port,
        close: () =>
          new Promise<void>((closed) => {
            server.closeAllConnections();
            server.close(() => closed());
          }).then(cleanup),
      });
    });
  });
}

/** Serves the screens as built by `vite build` (ui/dist). */
export function serveBuiltScreens(): Promise<RunningServer> {
  return serveFolder(join(repo, 'ui/dist'));
}

/** Builds the screens together with the development gallery into a scratch folder and serves them. */
export async function serveGallery(): Promise<RunningServer> {
  const configFile = join(repo, 'ui/foundation/gallery/vite.config.ts');
  const outDir = mkdtempSync(join(tmpdir(), 'neugeut-gallery-'));
  await build({ configFile, logLevel: 'warn', build: { outDir } });
  return serveFolder(outDir, () => rmSync(outDir, { recursive: true, force: true }));
}
