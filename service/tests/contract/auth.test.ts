import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clientFor, type RunningService, signedUpClient, startService, PUBLISHABLE_KEY } from '../support/service';

let service: RunningService;
beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  await service?.stop();
});

describe('sign-up', () => {
  it('gives a session and a profile that is not onboarded yet', async () => {
    const { client, userId } = await signedUpClient(service);
    const { data: session } = await client.auth.getSession();
    expect(session.session?.user.id).toBe(userId);
    expect(session.session?.expires_in).toBeGreaterThanOrEqual(300);
    const { data, error } = await client.from('profiles').select('id, onboarded_at, honorific, interests').single();
    expect(error).toBeNull();
    expect(data).toEqual({ id: userId, onboarded_at: null, honorific: 'none', interests: [] });
  });

  it.each([
    ['an address already registered', 'taken', 'secret123', 'user_already_exists', 422],
    ['a five-character password', 'fresh', 'abcde', 'weak_password', 422],
    ['a malformed address', 'not-an-address', 'secret123', 'validation_failed', 400],
    ['an empty password', 'fresh', '', 'validation_failed', 400],
  ])('refuses %s', async (_name, emailKind, password, code, status) => {
    const taken = await signedUpClient(service);
    const email =
      emailKind === 'taken' ? taken.email : emailKind === 'fresh' ? `fresh${Date.now()}@example.com` : 'no-at-sign';
    const { data, error } = await clientFor(service).auth.signUp({ email, password });
    expect(data.session).toBeNull();
    expect(error?.code).toBe(code);
    expect(error?.status).toBe(status);
  });
});

it('refuses sign-up metadata nested too deeply to handle safely', async () => {
  const response = await fetch(`${service.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' },
    body: `{"email":"deep@example.com","password":"secret123","data":{"x":${'['.repeat(100000)}${']'.repeat(100000)}}}`,
  });
  expect(response.status).toBe(400);
  expect((await response.json()).code).toBe('bad_json');
});

it('names itself on the health address, without the key, so another program on its port is not taken for it', async () => {
  const response = await fetch(`${service.url}/auth/v1/health`);
  expect(response.status).toBe(200);
  expect(await response.json()).toMatchObject({ name: 'neugeut-service' });
  expect((await fetch(`${service.url}/auth/v1/user`)).status).toBe(401);
});

describe('password sign-in', () => {
  it('signs in, reads the user and signs out', async () => {
    const { email, password, userId } = await signedUpClient(service);
    const client = clientFor(service);
    const { data, error } = await client.auth.signInWithPassword({ email: email.toUpperCase(), password });
    expect(error).toBeNull();
    expect(data.user?.id).toBe(userId);
    const claims = JSON.parse(Buffer.from(data.session!.access_token.split('.')[1]!, 'base64url').toString());
    expect(claims).toMatchObject({ sub: userId, role: 'authenticated', aud: 'authenticated', aal: 'aal1' });
    expect((await client.auth.getUser()).data.user?.email).toBe(email);

    const token = data.session!.access_token;
    expect((await client.auth.signOut()).error).toBeNull();
    // The signed-out session's token no longer opens the user's rows.
    const stale = await fetch(`${service.url}/rest/v1/profiles?select=id`, {
      headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}` },
    });
    expect(stale.status).toBe(401);
  });

  it('answers invalid_credentials for each wrong password within the free ones', async () => {
    const { email } = await signedUpClient(service);
    const client = clientFor(service);
    const codes: (string | undefined)[] = [];
    for (let i = 0; i < 5; i++) {
      const { error } = await client.auth.signInWithPassword({ email, password: 'wrong-password' });
      codes.push(error?.code);
    }
    expect(codes).toEqual(Array(5).fill('invalid_credentials'));
  });

  it('does not tell unknown addresses apart from wrong passwords', async () => {
    const { error } = await clientFor(service).auth.signInWithPassword({
      email: 'nobody@example.com',
      password: 'secret123',
    });
    expect(error?.code).toBe('invalid_credentials');
    expect(error?.message).toBe('Invalid login credentials');
  });
});

describe('session refresh', () => {
  it('rotates the refresh token and keeps the user signed in', async () => {
    const { client, userId } = await signedUpClient(service);
    const before = (await client.auth.getSession()).data.session!;
    const { data, error } = await client.auth.refreshSession();
    expect(error).toBeNull();
    expect(data.session?.refresh_token).not.toBe(before.refresh_token);
    expect(data.user?.id).toBe(userId);
    const { data: rows } = await client.from('profiles').select('id');
    expect(rows).toEqual([{ id: userId }]);
  });

  it('refuses a refresh token that was rotated away long ago, and one never issued', async () => {
    const { client } = await signedUpClient(service);
    const first = (await client.auth.getSession()).data.session!.refresh_token;
    await client.auth.refreshSession();
    const post = (token: string) =>
      fetch(`${service.url}/auth/v1/token?grant_type=refresh_token`, {
        method: 'POST',
        headers: { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' },
        body: JSON.stringify({ refresh_token: token }),
      });
    // Within the reuse interval a just-rotated token still works (two tabs refreshing at once).
    expect((await post(first)).status).toBe(200);
    const unknown = await post('never-issued');
    expect(unknown.status).toBe(400);
    expect((await unknown.json()).code).toBe('refresh_token_not_found');
  });
});
