// What the Chromium benchmarks of the main layout share: the built screens served the way the host
// serves them, a fresh local service with its demo user and sample data, and a page signed in to both.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFile, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import { createInterface } from 'node:readline';
import { extname, join, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';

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

/**
 * Runs `measure({ page, service, screensUrl })` on a Chromium page signed in as the demo user of a fresh
 * local service, the screens built against it and served from a scratch folder named after `name`;
 * everything is stopped and removed afterwards, whatever happens.
 */
export async function withSignedInPage(repo, name, measure) {
  const scratch = mkdtempSync(join(tmpdir(), `neugeut-${name}-`));
  let server;
  let service;
  let browser;
  try {
    const outDir = join(scratch, 'dist');
    server = await serve(outDir);
    const screensUrl = `http://127.0.0.1:${server.address().port}/`;
    service = await startService(join(scratch, 'data'), screensUrl.slice(0, -1));
    process.env.VITE_SUPABASE_URL = service.url;
    await build({ configFile: join(repo, 'vite.config.ts'), logLevel: 'warn', build: { outDir, emptyOutDir: true } });
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await signIn(page, screensUrl, service.demo);
    return await measure({ page, service, screensUrl });
  } finally {
    await browser?.close();
    server?.close();
    service?.child.kill('SIGTERM');
    rmSync(scratch, { recursive: true, force: true });
  }
}

/** Opens the screens in `page` and signs in as the demo user, up to the sidebar drawn. */
async function signIn(page, screensUrl, demo) {
  await page.goto(screensUrl);
  await page.getByLabel('이메일').fill(demo.email);
  await page.getByLabel('비밀번호').fill(demo.password);
  await page.getByRole('button', { name: '로그인' }).click();
  await page.locator('nav[aria-label="페이지"]').waitFor();
}
