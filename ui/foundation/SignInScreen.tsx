import { useRef, useState, type FormEvent } from 'react';
import { ArtFrame } from './ArtFrame';
import { signIn, signUp } from './auth';
import { Button } from './Button';
import { ErrorLine, Field } from './Field';
import { serviceMessage } from './serviceErrors';
import { canSubmit, type SignInAction } from './signIn';

// E-mail and password, with sign-up on the same form. A success shows nothing here: the screen goes
// away when the service reports the session.
export function SignInScreen() {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [running, setRunning] = useState<SignInAction | null>(null);
  const [error, setError] = useState<string | null>(null);
  // A second Enter can arrive before React has drawn the busy state; this keeps it from sending twice.
  const busy = useRef(false);
  const enabled = canSubmit(email, password, running);

  async function run(action: SignInAction) {
    if (busy.current || !canSubmit(email, password, null)) return;
    busy.current = true;
    setRunning(action);
    setError(null);
    const call = action === 'sign-in' ? signIn : signUp;
    let message: string | null;
    try {
      message = await call(email.trim(), password);
    } catch (failure) {
      message = serviceMessage(failure) ?? String(failure);
    }
    busy.current = false;
    setError(message);
    setRunning(null);
  }

  function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    void run('sign-in');
  }

  return (
    <ArtFrame artSize={360}>
      {/* The service judges the address; the browser's own bubble would speak another language. */}
      <form className="sign-in" onSubmit={handleSubmit} noValidate>
        <h1 className="art-frame__title">이메일로 시작해요</h1>
        <p className="art-frame__sub">폰에서 가입한 계정 그대로 쓰면 돼요</p>
        <Field
          label="이메일"
          type="email"
          name="email"
          autoComplete="email"
          placeholder="name@example.com"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
          autoFocus
        />
        <Field
          label="비밀번호"
          type="password"
          name="password"
          autoComplete="current-password"
          placeholder="6자 이상"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        {error ? <ErrorLine>{error}</ErrorLine> : null}
        <div className="sign-in__actions">
          <Button type="submit" busy={running === 'sign-in'} disabled={!enabled}>
            로그인
          </Button>
          <Button variant="weak" busy={running === 'sign-up'} disabled={!enabled} onClick={() => void run('sign-up')}>
            처음이에요, 가입할게요
          </Button>
        </div>
      </form>
    </ArtFrame>
  );
}
