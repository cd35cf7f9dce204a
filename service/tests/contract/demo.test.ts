// The demo account across restarts: a restart on the same day keeps its data and gives a new password;
// data made on an earlier day is made again, so the pages show the current week. And the story it tells
// holds together: its reports and trade reasons say what its own rows say.

import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { sqlAsOwner } from '../support/postgres';
import { clientFor, freshDataDir, type RunningService, startService } from '../support/service';

const dataDir = freshDataDir();
let service: RunningService | undefined;
afterAll(async () => {
  await service?.stop();
  rmSync(dataDir, { recursive: true, force: true });
});

const today = () => new Date(Date.now() + 9 * 3600_000).toISOString().slice(0, 10);

async function signIn(running: RunningService) {
  const client = clientFor(running);
  const { error } = await client.auth.signInWithPassword(running.demo!);
  expect(error).toBeNull();
  return client;
}

describe('the demo account', () => {
  it('keeps its data through a restart the same day, and is made again on a later day', async () => {
    service = await startService({ dataDir, seedDemo: true });
    const firstPassword = service.demo!.password;
    let client = await signIn(service);
    await client.from('webtoons').insert({ title: '데모에 넣은 웹툰', days: ['mon'] });
    await service.stop();

    service = await startService({ dataDir, seedDemo: true });
    expect(service.demo!.password).not.toBe(firstPassword);
    client = await signIn(service);
    expect((await client.from('webtoons').select('title').eq('title', '데모에 넣은 웹툰')).data).toHaveLength(1);
    await service.stop();

    // As if it had been made long ago.
    if (service.database)
      await sqlAsOwner(
        service.database,
        `UPDATE auth.users SET user_metadata = jsonb_set(user_metadata::jsonb, '{seeded_on}', '"2000-01-01"')::text`,
      );
    else
      execFileSync('sqlite3', [
        join(dataDir, 'neugeut.db'),
        `UPDATE auth_users SET user_metadata = json_set(user_metadata, '$.seeded_on', '2000-01-01');`,
      ]);
    service = await startService({ dataDir, seedDemo: true });
    client = await signIn(service);
    expect((await client.from('webtoons').select('title').eq('title', '데모에 넣은 웹툰')).data).toEqual([]);
    expect((await client.from('conversations').select('id')).data).toHaveLength(2);
    expect((await client.from('briefings').select('date').eq('date', today())).data).toHaveLength(1);
  });

  it('tells one story: the reports and the sale reasons agree with the rows', async () => {
    const running = await startService({ seedDemo: true });
    try {
      const client = await signIn(running);
      const day = today();
      const yesterday = new Date(Date.parse(day) - 86_400_000).toISOString().slice(0, 10);
      const { data: report } = await client.from('briefings').select('text').eq('date', day).single();
      const text: string = report!.text;
      expect(text).not.toMatch(/\{[a-z_]+\}/);

      // Yesterday's calories, as the diet chart sums them.
      const { data: totals } = await client.from('diet_daily_totals').select('kcal').eq('day', yesterday);
      const kcal = Math.round(Number(totals![0]!.kcal));
      expect(text).toContain(`어제는 ${kcal.toLocaleString('en-US')}kcal 먹었어`);

      // Today's webtoons: exactly the ones being read that come out on today's weekday.
      const weekday = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'][new Date(`${day}T00:00:00Z`).getUTCDay()]!;
      const { data: webtoons } = await client.from('webtoons').select('title, days, status');
      const due = webtoons!.filter((w) => w.status === 'reading' && (w.days as string[]).includes(weekday)).map((w) => w.title);
      const line = text.split('\n').find((l) => l.includes('웹툰'))!;
      if (due.length === 0) expect(line).toBe('- 오늘은 올라오는 웹툰이 없어');
      else expect(line.replace('- 오늘 올라오는 웹툰: ', '').split(', ').sort()).toEqual(due.sort());

      // A sale that says it took a profit was at a gain, and one that says it cut a loss was at a loss.
      const { data: trades } = await client.from('trades').select('instrument_id, side, quantity, price, traded_at, reason').order('traded_at');
      const sales = trades!.filter((t) => t.side === 'sell');
      expect(sales.length).toBeGreaterThan(0);
      for (const sale of sales) {
        const before = trades!.filter((t) => t.instrument_id === sale.instrument_id && t.side !== 'sell' && t.traded_at < sale.traded_at);
        const paid = before.reduce((sum, t) => sum + Number(t.quantity) * Number(t.price), 0);
        const average = paid / before.reduce((sum, t) => sum + Number(t.quantity), 0);
        const loss = Number(sale.price) < average;
        if (/익절/.test(sale.reason)) expect(loss, sale.reason).toBe(false);
        if (/손절/.test(sale.reason)) expect(loss, sale.reason).toBe(true);
      }
    } finally {
      await running.stop();
    }
  });
});
