// Two instances of the service on one PostgreSQL database, as behind a load balancer: one token secret
// and one public address, sessions and sign-out seen by both, and no write lost or made twice when
// both take the same request at once.

import { chmodSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createDatabase, dropDatabase } from '../support/postgres';
import { clientFor, PUBLISHABLE_KEY, type RunningService, startService } from '../support/service';

const secrets = mkdtempSync(join(tmpdir(), 'neugeut-instances-'));
let database: string;
let first: RunningService;
let second: RunningService;

beforeAll(async () => {
  const secretFile = join(secrets, 'jwt-secret');
  writeFileSync(secretFile, randomBytes(32).toString('hex'));
  chmodSync(secretFile, 0o600);
  const shared = ['--jwt-secret-file', secretFile, '--public-url', 'http://neugeut.test'];
  database = await createDatabase();
  first = await startService({ database, seedDemo: true, args: shared });
  second = await startService({ database, args: shared });
});

afterAll(async () => {
  await first?.stop();
  await second?.stop();
  if (database) await dropDatabase(database);
  rmSync(secrets, { recursive: true, force: true });
});

async function signInOn(service: RunningService) {
  const client = clientFor(service);
  const { data, error } = await client.auth.signInWithPassword(first.demo!);
  expect(error).toBeNull();
  return { client, token: data.session!.access_token };
}

function rest(service: RunningService, token: string, path: string, body?: unknown) {
  return fetch(`${service.url}/rest/v1/${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

describe('two instances on one database', () => {
  it('apply one action once, however many calls on both race for it', async () => {
    const { client, token } = await signInOn(first);
    const { data: action } = await client.from('pending_actions').select('id').eq('kind', 'meal_log').single();
    const meals = async () =>
      (await client.from('meal_logs').select('id', { count: 'exact', head: true }).eq('name', '제육볶음 정식')).count;
    const before = await meals();

    const answers = await Promise.all(
      Array.from({ length: 20 }, async (_, i) => {
        const response = await rest(i % 2 ? second : first, token, 'rpc/apply_pending_action', { p_id: action!.id });
        return { status: response.status, body: await response.json() };
      }),
    );
    for (const answer of answers) expect(answer).toMatchObject({ status: 200, body: { status: 'applied' } });
    expect(await meals()).toBe(before! + 1);
  });

  it('take a token issued by either, and refuse it on both once its session has signed out', async () => {
    const { client, token } = await signInOn(first);
    for (const service of [first, second]) {
      const response = await rest(service, token, 'profiles?select=nickname');
      expect(response.status).toBe(200);
      expect(await response.json()).toEqual([{ nickname: '민수' }]);
    }
    // A session begun on the second instance is the same account's, seen by the first.
    const other = await signInOn(second);
    expect((await rest(first, other.token, 'profiles?select=nickname')).status).toBe(200);

    expect((await client.auth.signOut({ scope: 'local' })).error).toBeNull();
    for (const service of [first, second]) expect((await rest(service, token, 'profiles?select=nickname')).status).toBe(401);
    // Only that session ended: the other one still works on both.
    for (const service of [first, second]) expect((await rest(service, other.token, 'profiles?select=nickname')).status).toBe(200);
  });

  it('start on a data directory not made yet, which then holds only their own token secret', async () => {
    const dataDir = join(secrets, 'not-made-yet');
    const third = await startService({ database, dataDir });
    try {
      expect(statSync(join(dataDir, 'jwt-secret')).mode & 0o777).toBe(0o600);
      expect((await clientFor(third).auth.signInWithPassword(first.demo!)).error).toBeNull();
    } finally {
      await third.stop();
    }
  });
});
