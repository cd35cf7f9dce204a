// What one client can cost everyone else: an answer's size and the memory behind it, the memory left behind
// by many distinct requests, and the time other clients wait while one request does slow work or the data
// file is locked by another program.

import { type ChildProcess, spawn } from 'node:child_process';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { onPostgres } from '../support/postgres';
import { clientFor, memoryOf, PUBLISHABLE_KEY, type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService;
let demo: SupabaseClient;
let demoToken: string;

beforeAll(async () => {
  service = await startService({ seedDemo: true });
  demo = clientFor(service);
  const { data, error } = await demo.auth.signInWithPassword(service.demo!);
  if (error) throw error;
  demoToken = data.session!.access_token;
});
afterAll(async () => {
  await service?.stop();
});

function rest(path: string, init: RequestInit = {}, token = demoToken): Promise<Response> {
  return fetch(`${service.url}/rest/v1/${path}`, {
    ...init,
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...init.headers },
  });
}

// Sends the requests a few at a time and checks each answered 200.
async function sendAll(paths: string[], token = demoToken): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < paths.length) {
      const path = paths[next++]!;
      const response = await rest(path, {}, token);
      await response.arrayBuffer();
      expect(response.status, path).toBe(200);
    }
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
}

// Reads a small table over and over until `until` settles, and answers how many reads were answered
// before it settled. A read that had to wait for the work behind `until` would be answered only after it.
async function readsAnsweredWhile(until: Promise<unknown>, token: string): Promise<number> {
  let done = false;
  void until.finally(() => (done = true));
  let reads = 0;
  while (!done) {
    const response = await rest('instruments?select=id&limit=1', {}, token);
    await response.arrayBuffer();
    expect(response.status).toBe(200);
    if (!done) reads++;
  }
  return reads;
}

function untilPrinted(child: ChildProcess, text: string): Promise<void> {
  return new Promise((printed) => {
    const listen = (chunk: Buffer) => {
      if (!chunk.toString().includes(text)) return;
      child.stdout!.off('data', listen);
      printed();
    };
    child.stdout!.on('data', listen);
  });
}

describe('an answer that multiplies rows through nested embeds', () => {
  const multiplying = 'instruments?select=*,candles_daily(*,instruments(*,candles_daily(*)))';

  it('is refused with a clear 400, without building it in memory', async () => {
    const response = await rest(multiplying);
    const body = await response.text();
    expect(response.status).toBe(400);
    expect(JSON.parse(body)).toMatchObject({ code: '54000', message: expect.any(String) });
    expect(body.length).toBeLessThan(1000);
    // Built whole, this answer is 338 MB and took 1.5 GB at its peak.
    expect(memoryOf(service).peak).toBeLessThan(300 * 1024);
  });

  it('refuses embeds nested more than three deep by their grammar', async () => {
    const response = await rest('instruments?select=id,candles_daily(date,instruments(id,news_items(id,instruments(id))))');
    expect(response.status).toBe(400);
    expect(await response.json()).toMatchObject({ code: 'PGRST100', details: expect.stringContaining('3') });
  });

  it('still answers nested embeds of a sensible size', async () => {
    // A coin the demo account trades: its candles run every day of the last 800, weekends included.
    const { data: trades } = await demo.from('trades').select('instrument_id, instruments(kind)');
    const coin = trades!.find((t) => (t.instruments as unknown as { kind: string }).kind === 'crypto')!;
    const { data, error } = await demo
      .from('instruments')
      .select('id, symbol, candles_daily(date, close), news_items(id, instruments(symbol))')
      .eq('id', coin.instrument_id)
      .single();
    expect(error).toBeNull();
    expect(data!.candles_daily.length).toBeGreaterThan(700);
    // A to-one embed inside a to-many one: each news item carries its own instrument.
    for (const item of data!.news_items) expect(item.instruments).toEqual({ symbol: data!.symbol });
  });
});

describe('many distinct requests', () => {
  it('leave the service memory where it was', async () => {
    const columns = ['id', 'kind', 'symbol', 'name', 'name_ko', 'news_keywords', 'currency', 'market', 'aliases'];
    // Distinct pages, and distinct select lists (every ordered choice of three columns), each its own SQL
    // text unless the values are bound.
    const shapes: string[] = [];
    for (const a of columns) for (const b of columns) for (const c of columns) if (a !== b && b !== c && a !== c) shapes.push(`${a},${b},${c}`);
    const requests = (from: number, count: number) =>
      Array.from({ length: count }, (_, i) => {
        const n = from + i;
        return n % 2 === 0
          ? `instruments?select=id&limit=1&offset=${n}`
          : `instruments?select=${shapes[Math.floor(n / 2) % shapes.length]}&limit=${n}`;
      });
    await sendAll(requests(0, 1000));
    const before = memoryOf(service).anonymous;
    await sendAll(requests(1000, 4000));
    const grown = memoryOf(service).anonymous - before;
    // Kept for good, 4000 statements took some 12 MB here.
    expect(grown).toBeLessThan(3 * 1024);
  }, 120_000);
});

describe('slow work of one request', () => {
  it('holds up no other client: a large insert runs while another client reads', async () => {
    const writer = await signedUpClient(service);
    const writerToken = (await writer.client.auth.getSession()).data.session!.access_token;
    // Rows whose every column takes its default: a third of a megabyte, seconds of work for the writer.
    const rows = Array(120_000).fill('{}').join(',');
    const insert = rest('conversations', { method: 'POST', body: `[${rows}]` }, writerToken).then(async (response) => {
      await response.arrayBuffer();
      return response.status;
    });
    const reads = await readsAnsweredWhile(insert, demoToken);
    expect(await insert).toBe(201);
    // Reads go on being answered while the insert works: hundreds of them on an idle machine. Had they
    // waited for it, only the one or two answered before the insert began would count.
    expect(reads).toBeGreaterThanOrEqual(10);
    expect((await writer.client.from('conversations').select('id', { count: 'exact', head: true })).count).toBe(120_000);
  }, 120_000);

  // A data file of its own is SQLite's; a PostgreSQL server has no lock another program takes on it all.
  describe.skipIf(onPostgres())('while another program holds the data file write lock', () => {
    let holder: ChildProcess;
    beforeAll(async () => {
      holder = spawn('sqlite3', [join(service.dataDir, 'neugeut.db')], { stdio: ['pipe', 'pipe', 'inherit'] });
      holder.stdin!.write(".timeout 10000\nBEGIN IMMEDIATE;\nSELECT 'locked';\n");
      await untilPrinted(holder, 'locked');
    });
    afterAll(() => {
      holder.kill();
    });

    it('answers writes with a retryable 503 in bounded time and goes on serving reads', async () => {
      const started = performance.now();
      const writes = [0, 1, 2].map(() =>
        rest('webtoons', { method: 'POST', body: JSON.stringify({ title: '잠긴 동안', days: ['mon'] }) }).then(async (response) => ({
          status: response.status,
          retryAfter: response.headers.get('retry-after'),
          body: await response.json(),
          took: performance.now() - started,
        })),
      );
      // The lock is held until after the writes are answered, so each read counted here was answered while
      // it was held.
      const reads = await readsAnsweredWhile(Promise.race(writes), demoToken);
      expect(reads).toBeGreaterThanOrEqual(3);
      const answered = await Promise.all(writes);
      for (const write of answered) {
        expect(write.status).toBe(503);
        expect(Number(write.retryAfter)).toBeGreaterThan(0);
        expect(JSON.stringify(write.body)).not.toContain('database is locked');
      }
      // Queued one behind another, each still answers within the one wait: the last soon after the first,
      // not one whole wait after it (as the first's own time shows, which is at least that wait).
      const times = answered.map((write) => write.took).sort((a, b) => a - b);
      expect(times[2]! - times[0]!).toBeLessThan(times[0]!);

      holder.stdin!.write("COMMIT;\nSELECT 'released';\n");
      await untilPrinted(holder, 'released');
      const after = await rest('webtoons', { method: 'POST', body: JSON.stringify({ title: '풀린 뒤', days: ['mon'] }) });
      expect(after.status).toBe(201);
      expect((await demo.from('webtoons').select('title').eq('title', '잠긴 동안')).data).toEqual([]);
    }, 30_000);
  });
});
