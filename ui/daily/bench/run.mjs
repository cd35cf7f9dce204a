// The dashboard and AI cost benchmarks in Chromium; prints the figures.
import { withBenchPage } from '../../foundation/bench/benchPage.mjs';

const ms = (value) => `${value.toFixed(1)} ms`;
const ROUND_TRIP_MS = 80;

// What the service would answer to each read of the dashboard, in the shapes it uses.
function answerFor(url, headers) {
  const path = new URL(url).pathname;
  const today = new Date().toISOString().slice(0, 10);
  const session = { id: 's1', started_at: `${today}T10:00:00.000Z`, finished_at: `${today}T11:00:00.000Z` };
  const rows = {
    '/rest/v1/profiles': { ledger_month_start: 1 },
    '/rest/v1/briefings': [{ id: 'b1', date: today, text: '좋은 아침\n- 하나\n- 둘', status: 'sent', send_result: 'sent', facts: {}, created_at: null }],
    '/rest/v1/diet_daily_totals': [{ day: today, kcal: 1980, protein_g: 80 }],
    '/rest/v1/diet_profile': [{ user_id: 'u1', target_kcal: 2200 }],
    '/rest/v1/workout_sessions': [session],
    '/rest/v1/workout_sets': [{ session_id: 's1', exercise_id: 'squat', weight_kg: 60, reps: 8, is_warmup: false, done: true, set_no: 1 }],
    '/rest/v1/ledger_entries': [{ id: 'e1', kind: 'expense', amount_krw: 9000, category: '식비', memo: null, occurred_on: today, source: 'manual' }],
    '/rest/v1/ledger_budgets': [{ category: null, monthly_krw: 1500000 }],
    '/rest/v1/trades': [
      {
        id: 't1',
        instrument_id: 1,
        side: 'buy',
        quantity: 0.01,
        price: 90000000,
        fee: 0,
        traded_at: '2025-01-02T00:00:00.000Z',
        reason: null,
        instruments: { id: 1, kind: 'crypto', symbol: 'KRW-BTC', name: 'Bitcoin', name_ko: '비트코인', news_keywords: [], currency: 'KRW' },
      },
    ],
    '/functions/v1/invest-quotes': { quotes: { 1: { price: 142000000, changePct: 1.2 } }, fx: { rate: 1380 }, missing: [], sample: true },
  };
  const body = rows[path] ?? [];
  // A single-row read asks for an object; the list reads get arrays.
  const single = (headers.accept ?? '').includes('vnd.pgrst.object');
  return JSON.stringify(single || !Array.isArray(body) ? (Array.isArray(body) ? body[0] : body) : body);
}

await withBenchPage('daily/bench/index.html', { width: 1280, height: 900 }, async (page) => {
  await page.waitForFunction(() => window.dashboardBench !== undefined);

  const summary = await page.evaluate(() => window.dashboardBench.summarize(10_000, 21));
  console.log('summarizeCosts over 10,000 calls (two months, text costs and evaluations among them), median of 21 runs');
  console.log(`  summarizeCosts           ${ms(summary.oursMs)}  (max ${ms(summary.oursMaxMs)})`);
  console.log(`  bare cost sum (floor)    ${ms(summary.floorMs)}`);
  console.log(`  ratio (ours / floor)     ${(summary.oursMs / summary.floorMs).toFixed(2)}`);
  console.log(`  days alone, each instant formatted in the zone (the obvious way)  ${ms(summary.formattedMs)}`);
  console.log(`Goal: under 20 ms — ${summary.oursMs < 20 ? 'met' : 'NOT met'} (${ms(summary.oursMs)})`);

  const render = await page.evaluate(() => window.dashboardBench.renderDashboard(11));
  console.log('Dashboard, every card: data arrives → drawn (median of 11)');
  console.log(`  React commit, style and layout  ${ms(render.laidOutMs)}  (max ${ms(render.laidOutMaxMs)})`);
  console.log(`  to the next frame               ${ms(render.frameMs)}`);
  console.log(`Goal: under 50 ms — ${render.laidOutMs < 50 ? 'met' : 'NOT met'} (${ms(render.laidOutMs)})`);

  // The real loads with the real service client; every request is answered here after the same delay,
  // so the timeline shows which requests wait for others.
  const timeline = [];
  let origin = 0;
  await page.route('http://127.0.0.1:54321/**', async (route) => {
    const request = route.request();
    const cors = {
      'access-control-allow-origin': '*',
      'access-control-allow-headers': '*',
      'access-control-allow-methods': 'GET, POST, OPTIONS',
    };
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
    const entry = {
      path: new URL(request.url()).pathname.replace(/^\/(rest|functions)\/v1\//, ''),
      start: performance.now() - origin,
    };
    timeline.push(entry);
    await new Promise((resolve) => setTimeout(resolve, ROUND_TRIP_MS));
    entry.end = performance.now() - origin;
    await route.fulfill({
      status: 200,
      headers: { ...cors, 'content-type': 'application/json' },
      body: answerFor(request.url(), request.headers()),
    });
  });
  // A first load warms up the client; the second is the one shown.
  await page.evaluate(() => window.dashboardBench.loadForReal(['diet', 'workout', 'invest']));
  timeline.length = 0;
  origin = performance.now();
  const real = await page.evaluate(() => window.dashboardBench.loadForReal(['diet', 'workout', 'invest']));
  const total = performance.now() - origin;
  console.log(`The dashboard's loads (interests diet, workout, invest), every request answered after ${ROUND_TRIP_MS} ms`);
  const scale = 60 / Math.max(total, 1);
  for (const entry of [...timeline].sort((a, b) => a.start - b.start)) {
    const bar = ' '.repeat(Math.round(entry.start * scale)) + '█'.repeat(Math.max(1, Math.round((entry.end - entry.start) * scale)));
    console.log(`  ${entry.path.padEnd(18)} ${entry.start.toFixed(0).padStart(5)} → ${entry.end.toFixed(0).padStart(5)} ms  ${bar}`);
  }
  // How many requests waited one for another: a request started after another had ended stands on it.
  const depth = new Map();
  for (const entry of [...timeline].sort((a, b) => a.start - b.start)) {
    const below = timeline.filter((other) => other.end <= entry.start).map((other) => depth.get(other) ?? 1);
    depth.set(entry, 1 + Math.max(0, ...below));
  }
  const chain = Math.max(...depth.values());
  console.log(`  all settled after ${ms(total)} (in the page ${ms(real.totalMs)}): ${timeline.length} requests, at most ${chain} one after another`);
  console.log('  (the ledger reads its start day before the month; the sets wait for the sessions, the quotes for the trades)');
  console.log(`  present: ${real.present.join(', ')}; report ${real.report ? 'read' : 'missing'}`);
});
