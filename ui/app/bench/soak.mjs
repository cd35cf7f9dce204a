// A long session's memory in Chromium: the soak's scripted user (each page of the sidebar in turn, a chat
// on the assistant page, a ledger entry every fifth step) for CYCLES rounds of the sidebar, with garbage
// collected before each measurement, so what stays is what the screens hold on to.
//
// Environment: NEUGEUT_SERVICE_BIN (the local service), CYCLES (default 12), STEP_MS (the pause after each
// step, default 300), DETACHED=1 (at the end, the detached elements a heap snapshot holds, by name),
// SNAPSHOT_FILE (where to keep that snapshot, for a closer look).
import { fileURLToPath } from 'node:url';
import { withSignedInPage } from './screensAndService.mjs';

const repo = fileURLToPath(new URL('../../../', import.meta.url));
const cycles = Number(process.env.CYCLES ?? 12);
const stepMs = Number(process.env.STEP_MS ?? 300);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const openPage = (page, label) => page.evaluate((label) => {
  [...document.querySelectorAll('nav[aria-label="페이지"] button')]
    .find((candidate) => candidate.textContent.trim() === label)?.click();
}, label);

async function chat(page, text) {
  await page.waitForFunction(() => document.querySelector('.chat__input') &&
    !document.querySelector('.chat__input-row button[aria-busy="true"]'), null, { timeout: 60_000 });
  await page.locator('.chat__input').fill(text);
  await page.locator('.chat__input').evaluate((box) => box.closest('form').requestSubmit());
  await sleep(200);
  await page.waitForFunction(() => {
    const button = document.querySelector('.chat__input-row button');
    return button && button.getAttribute('aria-busy') !== 'true' && button.textContent === '보내기';
  }, null, { timeout: 60_000 });
}

const ledgerEntry = (page, serviceUrl, amount) => page.evaluate(async ({ serviceUrl, amount }) => {
  const key = Object.keys(localStorage).find((name) => name.endsWith('-auth-token'));
  const session = JSON.parse(localStorage.getItem(key));
  const answer = await fetch(`${serviceUrl}/rest/v1/ledger_entries`, {
    method: 'POST',
    headers: { apikey: 'sb_publishable_neugeut_local', Authorization: `Bearer ${session.access_token}`,
      'Content-Type': 'application/json', Prefer: 'return=minimal' },
    body: JSON.stringify({ kind: 'expense', amount_krw: amount, category: '식비', memo: '오래 쓰기 기록',
      occurred_on: new Date().toLocaleDateString('sv-SE') }),
  });
  return answer.status;
}, { serviceUrl, amount });

async function measure(page, cdp) {
  for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const get = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
  const inPage = await page.evaluate(() => ({
    elements: document.getElementsByTagName('*').length,
    canvases: document.querySelectorAll('canvas').length,
  }));
  return { heapMiB: get('JSHeapUsedSize') / 2 ** 20, nodes: get('Nodes'), listeners: get('JSEventListeners'),
    documents: get('Documents'), ...inPage };
}

// The heap's detached DOM nodes by name, from a snapshot: what a page left behind after it went away.
async function detached(cdp) {
  const chunks = [];
  const collect = ({ chunk }) => chunks.push(chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', collect);
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false, captureNumericValue: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', collect);
  if (process.env.SNAPSHOT_FILE) (await import('node:fs')).writeFileSync(process.env.SNAPSHOT_FILE, chunks.join(''));
  const snapshot = JSON.parse(chunks.join(''));
  const fields = snapshot.snapshot.meta.node_fields;
  const width = fields.length;
  const nameAt = fields.indexOf('name');
  const detachedAt = fields.indexOf('detachedness');
  const counts = new Map();
  for (let i = 0; i < snapshot.nodes.length; i += width) {
    const name = snapshot.strings[snapshot.nodes[i + nameAt]];
    if (name.startsWith('Detached ') || (detachedAt >= 0 && snapshot.nodes[i + detachedAt] === 2))
      counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([name, count]) => `${count}\t${name}`).join('\n');
}

await withSignedInPage(repo, 'soak-chromium', async ({ page, service }) => {
  page.on('pageerror', (error) => console.error('page error:', error.message));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const labels = (await page.locator('nav[aria-label="페이지"] button').allTextContents()).map((label) => label.trim());
  const chats = ['점심 김밥 6500원 썼어', '오늘 뭐 하면 좋을까?', '커피 4800원', '요즘 잠을 잘 못 자', '이번 달 식비 얼마나 썼어?'];
  console.log(`pages: ${labels.join(', ')}`);
  console.log('cycle  heap MiB  nodes  listeners  documents  elements  canvases');
  const row = (cycle, m) => console.log(`${String(cycle).padStart(5)}${m.heapMiB.toFixed(1).padStart(10)}` +
    `${String(m.nodes).padStart(7)}${String(m.listeners).padStart(11)}${String(m.documents).padStart(11)}` +
    `${String(m.elements).padStart(10)}${String(m.canvases).padStart(10)}`);
  let step = 0;
  for (let cycle = 0; cycle <= cycles; cycle++) {
    if (cycle > 0) {
      for (const label of labels) {
        await openPage(page, label);
        if (label === '비서') await chat(page, chats[step % chats.length]);
        if (step % 5 === 0) await ledgerEntry(page, service.url, 1000 + step);
        await sleep(stepMs);
        step++;
      }
    }
    // Measured on the dashboard, so every cycle leaves the same page open.
    await openPage(page, labels[0]);
    await sleep(500);
    row(cycle, await measure(page, cdp));
  }
  if (process.env.DETACHED) console.log(await detached(cdp));
});
