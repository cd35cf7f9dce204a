// Password guessing and sign-up floods: failures slow down the one account they were made on, counted
// before any password is checked; nobody else is held up or locked out. Each flood gets a service of its own.

import { afterEach, describe, expect, it } from 'vitest';
import { clientFor, PUBLISHABLE_KEY, type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService | undefined;
afterEach(async () => {
  await service?.stop();
  service = undefined;
});

async function signIn(email: string, password: string): Promise<{ status: number; code: string; retryAfter: number }> {
  const response = await fetch(`${service!.url}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const body = await response.json();
  return { status: response.status, code: body.code, retryAfter: Number(response.headers.get('retry-after') ?? 0) };
}

function signUp(email: string, data: unknown = {}): Promise<Response> {
  return fetch(`${service!.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: 'secret123', data }),
  });
}

describe('wrong passwords', () => {
  it('are counted before they are checked, slow down only their own account, and never lock its owner out', async () => {
    service = await startService();
    const target = await signedUpClient(service);
    const bystander = await signedUpClient(service);

    const flood = await Promise.all(Array.from({ length: 100 }, () => signIn(target.email, 'wrong-password')));
    expect(flood.filter((answer) => answer.status === 400).every((answer) => answer.code === 'invalid_credentials')).toBe(true);
    expect(flood.filter((answer) => answer.status === 400)).toHaveLength(5);
    const slowed = flood.filter((answer) => answer.status === 429);
    expect(slowed).toHaveLength(95);
    expect(slowed.every((answer) => answer.code === 'over_request_rate_limit' && answer.retryAfter >= 1)).toBe(true);

    // Another account is untouched: its wrong passwords are plain failures and its right one works.
    expect(await signIn(bystander.email, 'wrong-password')).toMatchObject({ status: 400, code: 'invalid_credentials' });
    expect((await signIn(bystander.email, bystander.password)).status).toBe(200);

    // The owner is kept waiting a moment, not locked out: at most the answer's short wait (the first delay
    // after the free failures is a second, rounded up), after which the right password is let in.
    let answer = await signIn(target.email, target.password);
    if (answer.status === 429) {
      expect(answer.retryAfter).toBeLessThanOrEqual(2);
      await new Promise((wait) => setTimeout(wait, answer.retryAfter * 1000));
      answer = await signIn(target.email, target.password);
    }
    expect(answer.status).toBe(200);
  }, 120_000);
});

describe('sign-up', () => {
  it('is bounded, and a flood of it holds up no sign-in', async () => {
    service = await startService();
    const member = await signedUpClient(service);
    const flood = Array.from({ length: 200 }, (_, i) =>
      signUp(`flood${i}@example.com`).then((response) => ({ status: response.status, at: performance.now() })),
    );
    // Once the service answers the flood (a few sign-ups take places, the rest are turned away at once), a
    // sign-in is sent. It is not queued behind the sign-ups: at most the few that hold a place may finish
    // while it is under way, where all the others would if they shared its hashing and had no bound.
    await Promise.race(flood);
    const signInSentAt = performance.now();
    const signedIn = await signIn(member.email, member.password);
    const signedInAt = performance.now();
    const answers = await Promise.all(flood);
    expect(signedIn.status).toBe(200);
    const accepted = answers.filter((answer) => answer.status === 200);
    // Never more than one burst, and far fewer in fact: only a few are let in at once.
    expect(accepted.length).toBeLessThanOrEqual(100);
    expect(accepted.filter((answer) => answer.at > signInSentAt && answer.at < signedInAt).length).toBeLessThan(20);
    expect(answers.filter((answer) => answer.status !== 200).every((answer) => answer.status === 429)).toBe(true);
  }, 120_000);

  it('checks the address the way the hosted service does, and bounds the user data', async () => {
    service = await startService();
    const cases: [string, string, unknown, number, string | null][] = [
      ['an empty domain label', 'a@.x.test', {}, 400, 'validation_failed'],
      ['two dots in the domain', 'a@x..test', {}, 400, 'validation_failed'],
      ['a trailing dot', 'a@x.test.', {}, 400, 'validation_failed'],
      ['a label starting with a hyphen', 'a@-x.test', {}, 400, 'validation_failed'],
      ['an underscore in the domain', 'a@x_y.test', {}, 400, 'validation_failed'],
      ['a space in the local part', 'a b@x.test', {}, 400, 'validation_failed'],
      ['an address over 255 characters', `${'a'.repeat(250)}@x.test`, {}, 400, 'validation_failed'],
      ['100 KB of user data', 'big@x.test', { note: 'x'.repeat(100_000) }, 400, 'validation_failed'],
      ['a plus and dots in the local part', 'first.last+tag@x.test', {}, 200, null],
      ['a host name without dots', 'someone@localhost', {}, 200, null],
      ['2 KB of user data', 'some-data@x.test', { note: 'x'.repeat(2000) }, 200, null],
    ];
    for (const [name, email, data, status, code] of cases) {
      const response = await signUp(email, data);
      const body = await response.json();
      expect(response.status, name).toBe(status);
      if (code) expect(body.code, name).toBe(code);
      // Whatever the account holds, its token still opens its rows.
      if (status === 200) {
        const rows = await fetch(`${service.url}/rest/v1/profiles?select=id`, {
          headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${body.access_token}` },
        });
        expect(rows.status, name).toBe(200);
      }
    }
    expect((await clientFor(service).auth.signUp({ email: 'a@.x.test', password: 'secret123' })).error?.code).toBe('validation_failed');
  });
});
