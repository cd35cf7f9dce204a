// Turning the service's failures into the sentences the screens show.

// The service's own message of a failure: Auth and function errors are Error objects, table errors
// are plain objects with a message, and a few callers reject with bare text.
export function serviceMessage(error: unknown): string | null {
  if (typeof error === 'string') return error.length > 0 ? error : null;
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const message = error.message;
    if (typeof message === 'string' && message.length > 0) return message;
  }
  return null;
}

// A reader's failure is its own sentence naming what failed, then ": " and the service's message;
// with no message the sentence stands alone.
export function errorSentence(what: string, error: unknown): string {
  const message = serviceMessage(error);
  return message === null ? what : `${what}: ${message}`;
}

// Throws the failure as an Error whose message is the sentence, for data layers that raise.
export function failWith(what: string, error: unknown): never {
  throw new Error(errorSentence(what, error));
}

const AUTH_MESSAGES: ReadonlyMap<string, string> = new Map([
  ['invalid_credentials', '이메일 또는 비밀번호가 맞지 않아요'],
  ['user_already_exists', '이미 가입된 이메일이에요. 로그인해 주세요'],
  ['weak_password', '비밀번호를 조금 더 어렵게 만들어 주세요'],
  ['validation_failed', '이메일 형식을 확인해 주세요'],
  ['over_request_rate_limit', '잠시 후 다시 시도해 주세요'],
]);

// Auth errors are shown by their code; any other code, or none, shows the error's own message.
export function authErrorMessage(error: { code?: string | undefined; message: string }): string {
  return (error.code === undefined ? undefined : AUTH_MESSAGES.get(error.code)) ?? error.message;
}
