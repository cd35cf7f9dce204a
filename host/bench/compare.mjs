#!/usr/bin/env node
// Starts the desktop application and Chromium in app mode on the same screens, one after the other, and
// prints the medians side by side: time from process start to the first paint of the screens, and the
// memory (proportional set size) of each one's whole process tree once it has settled.
//
// Environment: BENCH_HOST_BIN (the benchmark build of the application), BENCH_SCREENS_DIR (ui/dist),
// BENCH_RUNS (launches of each, default 5), BENCH_SETTLE_MS (default 3000).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

const hostBin = process.env.BENCH_HOST_BIN;
const screensDir = process.env.BENCH_SCREENS_DIR;
const runs = Number(process.env.BENCH_RUNS ?? 5);
const settleMs = Number(process.env.BENCH_SETTLE_MS ?? 3000);
// Learned from the application's first (warm-up) launch.
let csp = "default-src 'self'";
const chromiumBin = process.env.BENCH_CHROMIUM ?? '/usr/bin/chromium';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Chromium gets the same files under the same content rules, plus one small script that reports the first
// paint back to this server (the application reports its own through its benchmark build). Both read the
// same entry, the page's first contentful paint, with the same buffered observer. The script loads async:
// a plain <script src> in <head> would hold the parser for one more request, which the application's
// page does not wait for.
const reporter = `new PerformanceObserver((list) => {
  const paint = list.getEntriesByName('first-contentful-paint')[0];
  if (paint) fetch('/__bench/first-paint', { method: 'POST', body: performance.timeOrigin + ' ' + (performance.timeOrigin + paint.startTime) });
}).observe({ type: 'paint', buffered: true });`;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2',
  '.webp': 'image/webp', '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json' };
let reportPaint = () => {};
const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  if (path === '/__bench/first-paint') {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      reportPaint(body.split(' ').map(Number));
      response.end();
    });
    return;
  }
  if (path === '/__bench/reporter.js') {
    response.writeHead(200, { 'content-type': 'text/javascript', 'content-security-policy': csp });
    response.end(reporter);
    return;
  }
  let file = join(screensDir, normalize(path));
  if (!file.startsWith(screensDir) || !existsSync(file) || path.endsWith('/')) file = join(screensDir, 'index.html');
  let body = readFileSync(file);
  if (file.endsWith('index.html'))
    body = body.toString().replace('<head>', '<head><script async src="/__bench/reporter.js"></script>');
  response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream', 'content-security-policy': csp });
  response.end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

// The proportional set size of a process and all its descendants, in MiB.
function treePss(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  let totalKb = 0;
  let processes = 0;
  const pending = [rootPid];
  while (pending.length) {
    const pid = pending.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      totalKb += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      processes += 1;
    } catch {
      // Gone, or not ours to read.
    }
    pending.push(...(children.get(pid) ?? []));
  }
  return { mib: totalKb / 1024, processes };
}

// `afterSettled(child)`, when given, runs once the first figures are taken and answers when the next
// state has been reached; the tree is measured again after the same settling time.
async function launch(name, command, args, waitForPaint, afterSettled) {
  const started = performance.timeOrigin + performance.now();
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const times = await Promise.race([
    waitForPaint(child),
    sleep(30000).then(() => null),
    exited.then(() => null),
  ]);
  if (times === null) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch {}
    throw new Error(`${name} did not paint: ${stderr.slice(-2000)}`);
  }
  await sleep(settleMs);
  const memory = treePss(child.pid);
  let after = null;
  if (afterSettled) {
    await afterSettled(child);
    await sleep(settleMs);
    after = treePss(child.pid);
  }
  process.kill(-child.pid, 'SIGTERM');
  await Promise.race([exited, sleep(5000).then(() => process.kill(-child.pid, 'SIGKILL'))]);
  const [navigationStart, firstPaint] = times;
  return { firstPaintMs: firstPaint - started, navigationMs: navigationStart - started, ...memory, after };
}

// The application, measured a second time with its mini window open beside the main one.
const host = () => {
  let out = '';
  return launch('the desktop application', hostBin, [], (child) =>
    new Promise((resolve) => {
      child.stdout.on('data', (chunk) => {
        out += chunk;
        csp = /content-security-policy (.*)/.exec(out)?.[1] ?? csp;
        const match = /first-paint ([\d.]+) ([\d.]+)/.exec(out);
        if (match) resolve([Number(match[1]), Number(match[2])]);
      });
    }), (child) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the mini window did not load')), 30000);
      const check = () => {
        if (!out.includes('mini-shown')) return;
        clearTimeout(timer);
        child.stdout.off('data', check);
        resolve();
      };
      child.stdout.on('data', check);
      process.kill(child.pid, 'SIGUSR1');
    }));
};

const chromium = () => {
  const profile = mkdtempSync(join(tmpdir(), 'neugeut-bench-chromium-'));
  return launch('chromium', chromiumBin, [
    `--app=${pageUrl}`, `--user-data-dir=${profile}`, '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--password-store=basic',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
  ], () => new Promise((resolve) => (reportPaint = resolve))).finally(() => rmSync(profile, { recursive: true, force: true }));
};

// One discarded launch of each first: the content rules, and files in the page cache for both.
await host();
await chromium();
const results = { host: [], chromium: [] };
for (let run = 0; run < runs; run += 1) {
  // Alternate which one goes first, so neither always meets a warm or a cold machine.
  const order = run % 2 ? [['chromium', chromium], ['host', host]] : [['host', host], ['chromium', chromium]];
  for (const [name, measure] of order) results[name].push(await measure());
}
server.close();

const summary = Object.fromEntries(Object.entries(results).map(([name, samples]) => [name, {
  firstPaintMs: median(samples.map((s) => s.firstPaintMs)),
  navigationMs: median(samples.map((s) => s.navigationMs)),
  memoryMib: median(samples.map((s) => s.mib)),
  processes: median(samples.map((s) => s.processes)),
  withMini: samples[0].after ? {
    memoryMib: median(samples.map((s) => s.after.mib)),
    processes: median(samples.map((s) => s.after.processes)),
  } : null,
}]));
const { host: ours, chromium: theirs } = summary;
const row = (label, a, b, unit) => console.log(`${label.padEnd(34)}${(a.toFixed(0) + unit).padStart(12)}${(b.toFixed(0) + unit).padStart(12)}${(a / b).toFixed(2).padStart(9)}`);
console.log(`medians of ${runs} alternating launches each, settled ${settleMs} ms after first paint`);
console.log(`${''.padEnd(34)}${'host'.padStart(12)}${'chromium'.padStart(12)}${'ratio'.padStart(9)}`);
row('process start to first paint', ours.firstPaintMs, theirs.firstPaintMs, ' ms');
row('  of which: start to page navigation', ours.navigationMs, theirs.navigationMs, ' ms');
row('memory of the process tree (PSS)', ours.memoryMib, theirs.memoryMib, ' MiB');
console.log(`processes in the tree: host ${ours.processes}, chromium ${theirs.processes}`);
console.log(`host with the mini window open too: ${ours.withMini.memoryMib.toFixed(0)} MiB in ${ours.withMini.processes} processes`);
console.log(`goals: first paint <= 300 ms: ${ours.firstPaintMs <= 300 ? 'met' : 'missed'}; faster than chromium: ${ours.firstPaintMs < theirs.firstPaintMs ? 'met' : 'missed'}; ` +
  `memory <= 160 MiB: ${ours.memoryMib <= 160 ? 'met' : 'missed'}; <= 0.5 x chromium: ${ours.memoryMib <= 0.5 * theirs.memoryMib ? 'met' : 'missed'}`);
