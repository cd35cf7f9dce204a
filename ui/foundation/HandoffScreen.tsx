import { signOut } from './auth';
import { Button } from './Button';
import { CenterPage } from './frames';
import { Mascot } from './Mascot';
import { useProfile } from './ProfileProvider';

// The profile questions are asked in the phone app; the desktop waits for the profile to be marked as
// onboarded and reads it again when the user says they are done.
export function HandoffScreen() {
  const { reload } = useProfile();
  return (
    <CenterPage
      className="handoff"
      art={<Mascot look={{ mode: 'casual', expression: 'suspicious' }} size={220} />}
      title="처음 왔구나? 폰 앱에서 먼저 인사하고 와"
      sub="폰 앱에서 느긋이가 몇 가지 물어볼 거예요. 끝나면 여기서 바로 이어서 쓸 수 있어요"
      actions={
        <>
          <Button onClick={() => void reload()} autoFocus>
            폰에서 다 했어요
          </Button>
          <Button variant="weak" onClick={() => void signOut()}>
            로그아웃
          </Button>
        </>
      }
    />
  );
}
