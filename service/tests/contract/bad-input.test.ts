// Bad requests get a clear error status and change nothing.

import { createHmac } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PUBLISHABLE_KEY, type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService;
let client: SupabaseClient;
let token: string;
let userId: string;

const b64 = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url');
function sign(secret: string, claims: Record<string, unknown>, header: Record<string, unknown> = { alg: 'HS256', typ: 'JWT' }) {
  const input = `${b64(header)}.${b64(claims)}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

beforeAll(async () => {
  service = await startService();
  const account = await signedUpClient(service);
  client = account.client;
  userId = account.userId;
  token = (await client.auth.getSession()).data.session!.access_token;
  await client.from('webtoons').insert({ title: '지켜야 할 웹툰', days: ['mon'] });
});
afterAll(async () => {
  await service?.stop();
});

interface Case {
  name: string;
  method?: string;
  path: string;
  body?: string;
  headers?: Record<string, string>;
  status: number;
  code?: string;
}

function claims(overrides: Record<string, unknown>) {
  const session = JSON.parse(Buffer.from(token.split('.')[1]!, 'base64url').toString());
  return { ...session, ...overrides };
}

describe('bad requests', () => {
  const cases = (): Case[] => {
    const secret = readFileSync(join(service.dataDir, 'jwt-secret'), 'utf8').trim();
    const now = Math.floor(Date.now() / 1000);
    return [
      { name: 'malformed JSON', method: 'POST', path: 'webtoons', body: '{"title": "x",', status: 400, code: 'PGRST102' },
      { name: 'an unknown table', path: 'secrets?select=*', status: 404, code: 'PGRST205' },
      { name: 'an injection in the table name', path: 'webtoons%3BDROP%20TABLE%20webtoons?select=*', status: 404, code: 'PGRST205' },
      { name: 'an unknown column in select', path: 'webtoons?select=id,password', status: 400, code: '42703' },
      { name: 'an injection in select', path: `webtoons?select=${encodeURIComponent('id);DROP TABLE webtoons;--')}`, status: 400, code: 'PGRST100' },
      { name: 'an injection in an embed', path: `webtoons?select=${encodeURIComponent('id,x(*) union select 1')}`, status: 400, code: 'PGRST100' },
      { name: 'an unknown relation', path: 'webtoons?select=id,trades(id)', status: 400, code: 'PGRST200' },
      { name: 'an injection in a filter column', path: `webtoons?${encodeURIComponent('title=1;--')}=eq.x`, status: 400, code: 'PGRST100' },
      { name: 'an unknown filter column', path: 'webtoons?secret=eq.x', status: 400, code: '42703' },
      { name: 'an unknown operator', path: 'webtoons?title=regex.x', status: 400, code: 'PGRST100' },
      { name: 'an injection in an in list', path: `webtoons?id=${encodeURIComponent('in.(1) OR 1=1')}`, status: 400, code: 'PGRST100' },
      { name: 'a value of the wrong type', path: 'webtoons?id=eq.not-a-uuid', status: 400, code: '22P02' },
      { name: 'an injection in order', path: `webtoons?order=${encodeURIComponent('title;DROP TABLE webtoons')}`, status: 400, code: 'PGRST100' },
      { name: 'an unknown order column', path: 'webtoons?order=secret.desc', status: 400, code: '42703' },
      { name: 'a negative limit', path: 'webtoons?limit=-1', status: 400, code: 'PGRST100' },
      { name: 'an unknown column on insert', method: 'POST', path: 'webtoons', body: '{"title":"x","days":["mon"],"admin":true}', status: 400, code: 'PGRST204' },
      { name: 'a value outside the allowed set', method: 'POST', path: 'webtoons', body: '{"title":"x","days":["mon"],"platform":"evil"}', status: 400, code: '23514' },
      { name: 'text for a whole number', method: 'POST', path: 'ledger_entries', body: '{"kind":"expense","amount_krw":"lots","category":"식비","occurred_on":"2025-01-01"}', status: 400, code: '22P02' },
      { name: 'a missing required value', method: 'POST', path: 'ledger_entries', body: '{"kind":"expense","category":"식비","occurred_on":"2025-01-01"}', status: 400, code: '23502' },
      { name: 'a write to a read-only table', method: 'POST', path: 'briefings', body: '{"date":"2025-01-01","text":"x"}', status: 403, code: '42501' },
      { name: 'a body nested too deeply', method: 'PATCH', path: `profiles?id=eq.${userId}`, body: `{"notifications":${'['.repeat(100000)}${']'.repeat(100000)}}`, status: 400, code: 'PGRST102' },
      { name: 'a token header of the wrong type', path: 'webtoons', headers: { Authorization: `Bearer ${b64({ alg: 7 })}.${b64(claims({}))}.x` }, status: 401, code: 'PGRST301' },
      { name: 'an oversized body', method: 'POST', path: 'webtoons', body: JSON.stringify({ title: 'x'.repeat(2 * 1024 * 1024), days: ['mon'] }), status: 413 },
      { name: 'an expired token', path: 'webtoons', headers: { Authorization: `Bearer ${sign(secret, claims({ exp: now - 10 }))}` }, status: 401, code: 'PGRST303' },
      { name: 'a token signed with another secret', path: 'webtoons', headers: { Authorization: `Bearer ${sign('f'.repeat(64), claims({}))}` }, status: 401, code: 'PGRST301' },
      { name: 'an unsigned token', path: 'webtoons', headers: { Authorization: `Bearer ${b64({ alg: 'none' })}.${b64(claims({}))}.` }, status: 401, code: 'PGRST301' },
      { name: 'a token naming another user', path: 'webtoons', headers: { Authorization: `Bearer ${token.split('.')[0]}.${b64(claims({ sub: '00000000-0000-4000-8000-000000000000' }))}.${token.split('.')[2]}` }, status: 401, code: 'PGRST301' },
      // Signed with the service's own secret, but with claims of the wrong type or out of range.
      ...(
        [
          ['a role that is a number', { role: 7 }],
          ['a role that is null', { role: null }],
          ['an audience that is an object', { aud: {} }],
          ['an expiry far in the past', { exp: -9e18 }],
          ['an expiry beyond any date', { exp: 1e300 }],
          ['an expiry written as text', { exp: String(now + 3600) }],
          ['an expiry with a fraction', { exp: now + 3600.5 }],
          ['a subject that is a number', { sub: 5 }],
          ['an address that is a number', { email: 7 }],
          ['a session that is a list', { session_id: [] }],
          ['an issue time written as text', { iat: 'yesterday' }],
        ] as const
      ).map(([name, overrides]) => ({
        name: `a token with ${name}`,
        path: 'webtoons',
        headers: { Authorization: `Bearer ${sign(secret, claims(overrides))}` },
        status: 401,
        code: 'PGRST301',
      })),
      { name: 'a wrong apikey', path: 'webtoons', headers: { apikey: 'sb_publishable_wrong' }, status: 401 },
      { name: 'no apikey', path: 'webtoons', headers: { apikey: '' }, status: 401 },
      { name: 'an unknown procedure', method: 'POST', path: 'rpc/drop_everything', body: '{}', status: 404, code: 'PGRST202' },
      { name: 'unknown procedure arguments', method: 'POST', path: 'rpc/apply_pending_action', body: '{"p_id":"x","sql":"1"}', status: 404, code: 'PGRST202' },
    ];
  };

  it('answers each with its error and leaves the data as it was', async () => {
    const before = (await client.from('webtoons').select('*')).data;
    for (const c of cases()) {
      const headers: Record<string, string> = {
        apikey: PUBLISHABLE_KEY,
        Authorization: `Bearer ${token}`,
        'Content-Type': 'application/json',
        ...c.headers,
      };
      if (headers.apikey === '') delete headers.apikey;
      const response = await fetch(`${service.url}/rest/v1/${c.path}`, { method: c.method ?? 'GET', headers, body: c.body });
      expect(response.status, c.name).toBe(c.status);
      const body = await response.json();
      expect(typeof body.message, c.name).toBe('string');
      if (c.code) expect(body.code, c.name).toBe(c.code);
    }
    expect((await client.from('webtoons').select('*')).data).toEqual(before);
    expect(before).toHaveLength(1);
  });

  // PostgreSQL's text cannot hold U+0000 (it would cut the text there), so both engines refuse the
  // character the way the hosted service does, instead of one keeping it and the other storing less.
  it.each([
    ['a text column', 'POST', 'ledger_entries', { kind: 'expense', amount_krw: 1000, category: '식비', occurred_on: '2025-01-01', memo: 'a\u0000b' }],
    ['a changed text', 'PATCH', 'webtoons?title=eq.지켜야 할 웹툰', { title: 'a\u0000b' }],
    ['an item of a text array', 'POST', 'webtoons', { title: 'x', days: ['mon\u0000'] }],
    ['a JSON value', 'PATCH', 'profiles', { notifications: { note: 'a\u0000b' } }],
    ['a JSON key', 'PATCH', 'profiles', { notifications: { 'a\u0000b': true } }],
    ['a procedure argument', 'POST', 'rpc/search_instruments', { q: 'a\u0000b' }],
    ['a filter value', 'GET', `ledger_entries?memo=eq.${encodeURIComponent('a\u0000b')}`, undefined],
  ])('refuses U+0000 in %s with 22P05 and stores nothing', async (_, method, path, body) => {
    const read = async () => [(await client.from('webtoons').select('*')).data, (await client.from('ledger_entries').select('*')).data, (await client.from('profiles').select('*')).data];
    const before = await read();
    const response = await fetch(`${service.url}/rest/v1/${path.replace('profiles', `profiles?id=eq.${userId}`)}`, {
      method,
      headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    expect(response.status).toBe(400);
    expect(await response.json()).toMatchObject({ code: '22P05', message: 'unsupported Unicode escape sequence', details: '\\u0000 cannot be converted to text.' });
    expect(await read()).toEqual(before);
  });

  it('refuses U+0000 in the data of a sign-up', async () => {
    const response = await fetch(`${service.url}/auth/v1/signup`, {
      method: 'POST',
      headers: { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: `nul${Date.now()}@example.com`, password: 'secret123', data: { nickname: 'a\u0000b' } }),
    });
    expect(response.status).toBe(400);
    expect((await response.json()).error_code).toBe('validation_failed');
  });

  it('answers the auth interface with bad_jwt for a token whose claims have the wrong type', async () => {
    const secret = readFileSync(join(service.dataDir, 'jwt-secret'), 'utf8').trim();
    for (const overrides of [{ role: 7 }, { aud: ['authenticated'] }, { exp: -9e18 }, { session_id: 7 }]) {
      const response = await fetch(`${service.url}/auth/v1/user`, {
        headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${sign(secret, claims(overrides))}` },
      });
      expect(response.status, JSON.stringify(overrides)).toBe(403);
      expect((await response.json()).code, JSON.stringify(overrides)).toBe('bad_jwt');
    }
  });

  it('answers an oversized body with 413 every time, never with a dropped connection', async () => {
    // The refusal comes while the client is still sending; the answer must reach it all the same.
    const body = JSON.stringify({ title: 'x'.repeat(2 * 1024 * 1024), days: ['mon'] });
    const headers = { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
    for (let i = 0; i < 20; i++) {
      const response = await fetch(`${service.url}/rest/v1/webtoons`, { method: 'POST', headers, body });
      expect(response.status).toBe(413);
      expect((await response.json()).message).toBe('요청 본문이 너무 커요');
    }
  });

  it('treats a quoted value as data, never as SQL', async () => {
    const { data, error } = await client.from('webtoons').select('title').eq('title', "x' OR '1'='1");
    expect(error).toBeNull();
    expect(data).toEqual([]);
    expect((await client.from('webtoons').select('title').like('title', '지켜*')).data).toHaveLength(1);
  });

  it('matches like case-sensitively and ilike without case', async () => {
    await client.from('webtoons').insert({ title: 'Tower of God', days: ['sun'] });
    expect((await client.from('webtoons').select('title').like('title', 'tower*')).data).toEqual([]);
    expect((await client.from('webtoons').select('title').ilike('title', 'tower*')).data).toEqual([{ title: 'Tower of God' }]);
    await client.from('webtoons').delete().eq('title', 'Tower of God');
  });

  it('answers CORS preflights for browser clients', async () => {
    const response = await fetch(`${service.url}/rest/v1/webtoons`, {
      method: 'OPTIONS',
      headers: { Origin: 'http://127.0.0.1:4173', 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'authorization, apikey, prefer' },
    });
    expect(response.status).toBe(204);
    expect(response.headers.get('access-control-allow-origin')).toBe('*');
    expect(response.headers.get('access-control-allow-headers')).toBe('authorization, apikey, prefer');
    expect(response.headers.get('access-control-allow-methods')).toContain('PATCH');
  });

  it('answers server functions that do not exist with a JSON 404', async () => {
    const { data, error } = await client.functions.invoke('no-such-function', { body: { message: '안녕' } });
    expect(data).toBeNull();
    expect(error?.context.status).toBe(404);
    expect((await error!.context.json()).error).toContain('no-such-function');
    expect(userId).toBeTruthy();
  });
});
