import { Shell } from './Shell';
import { startScreens } from './start';

startScreens(<Shell />);
