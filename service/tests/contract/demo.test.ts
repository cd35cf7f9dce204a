// The demo account across restarts: a restart on the same day keeps its data and gives a new password;
// data made on an earlier day is made again, so the pages show the current week.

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
});
