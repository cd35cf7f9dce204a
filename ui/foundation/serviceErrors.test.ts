import { describe, expect, it } from 'vitest';
import { authErrorMessage, errorSentence } from './serviceErrors';

describe('authErrorMessage', () => {
  it.each([
    ['invalid_credentials', '이메일 또는 비밀번호가 맞지 않아요'],
    ['user_already_exists', '이미 가입된 이메일이에요. 로그인해 주세요'],
    ['weak_password', '비밀번호를 조금 더 어렵게 만들어 주세요'],
    ['validation_failed', '이메일 형식을 확인해 주세요'],
    ['over_request_rate_limit', '잠시 후 다시 시도해 주세요'],
    ['email_not_confirmed', 'Email not confirmed'],
    ['toString', 'Email not confirmed'],
    [undefined, 'Email not confirmed'],
  ])('%s', (code, expected) => {
    expect(authErrorMessage({ code, message: 'Email not confirmed' })).toBe(expected);
  });
});

describe('errorSentence', () => {
  it.each([
    [{ message: 'JWT expired', code: 'PGRST301' }, '리포트를 불러오지 못했어요: JWT expired'],
    [new Error('Failed to fetch'), '리포트를 불러오지 못했어요: Failed to fetch'],
    ['plain text', '리포트를 불러오지 못했어요: plain text'],
    [{ message: '' }, '리포트를 불러오지 못했어요'],
    [null, '리포트를 불러오지 못했어요'],
    [{ code: 42 }, '리포트를 불러오지 못했어요'],
  ])('%j', (error, expected) => {
    expect(errorSentence('리포트를 불러오지 못했어요', error)).toBe(expected);
  });
});
